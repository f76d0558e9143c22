<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Evento sin título</source>
        <translation>Untitled event</translation>
    </message>
</context>
</TS>
