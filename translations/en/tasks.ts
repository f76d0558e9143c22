<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Escribe un nombre.</source>
        <translation>Type a name.</translation>
    </message>
    <message>
        <source>Ya tienes un proyecto con ese nombre.</source>
        <translation>You already have a project with that name.</translation>
    </message>
</context>
</TS>
