<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Evento sin título</source>
        <translation>Untitled event</translation>
    </message>
    <message>
        <source>No se pudieron cargar los modelos de diarización: %1</source>
        <translation>Could not load the diarization models: %1</translation>
    </message>
    <message>
        <source>Los modelos de diarización descargados no coinciden con los publicados.</source>
        <translation>The downloaded diarization models do not match the published ones.</translation>
    </message>
</context>
</TS>
