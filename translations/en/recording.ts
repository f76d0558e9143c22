<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Kavu cierra la grabación en curso antes de suspender</source>
        <translation>Kavu is closing the current recording before the computer sleeps</translation>
    </message>
</context>
</TS>
