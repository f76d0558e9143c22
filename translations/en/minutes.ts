<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Notas tomadas con Kavu · %1</source>
        <translation>Notes taken with Kavu · %1</translation>
    </message>
</context>
</TS>
