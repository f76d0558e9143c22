<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>No hay espacio suficiente para descargar el modelo (quedan %1, se necesitan unos %2).</source>
        <translation>Not enough space to download the model (%1 left, about %2 needed).</translation>
    </message>
    <message>
        <source>El modelo %1 descargado no coincide con el esperado; se descartó.</source>
        <translation>The downloaded model %1 does not match the expected one; it was discarded.</translation>
    </message>
    <message>
        <source>Base (148 MB, rápido)</source>
        <translation>Base (148 MB, fast)</translation>
    </message>
    <message>
        <source>Small (488 MB)</source>
        <translation>Small (488 MB)</translation>
    </message>
    <message>
        <source>Large v3 Turbo Q5 (574 MB, mejor calidad)</source>
        <translation>Large v3 Turbo Q5 (574 MB, best quality)</translation>
    </message>
    <message>
        <source>No se pudo cargar el modelo %1.</source>
        <translation>Could not load the model %1.</translation>
    </message>
    <message>
        <source>whisper.cpp devolvió el error %1.</source>
        <translation>whisper.cpp returned error %1.</translation>
    </message>
</context>
</TS>
