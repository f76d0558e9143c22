<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>No se pudo crear el archivo de audio %1: %2</source>
        <translation>Could not create the audio file %1: %2</translation>
    </message>
</context>
</TS>
