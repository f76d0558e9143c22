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
    <message>
        <source>No se pudo leer el espacio libre de %1.</source>
        <translation>Could not read the free space of %1.</translation>
    </message>
    <message>
        <source>No se pudo crear la carpeta %1.</source>
        <translation>Could not create the folder %1.</translation>
    </message>
    <message>
        <source>El servidor respondió con el código %1.</source>
        <translation>The server answered with code %1.</translation>
    </message>
    <message>
        <source>El servidor no respondió con el código 200.</source>
        <translation>The server did not answer with code 200.</translation>
    </message>
    <message>
        <source>No se pudo escribir %1 en el disco.</source>
        <translation>Could not write %1 to disk.</translation>
    </message>
    <message>
        <source>No se pudo mover el modelo a %1.</source>
        <translation>Could not move the model to %1.</translation>
    </message>
    <message>
        <source>no es un archivo WAV</source>
        <translation>not a WAV file</translation>
    </message>
    <message>
        <source>no tiene datos de audio</source>
        <translation>no audio data</translation>
    </message>
    <message>
        <source>el bloque de formato está dañado</source>
        <translation>damaged format chunk</translation>
    </message>
    <message>
        <source>formato de muestras no admitido</source>
        <translation>unsupported sample format</translation>
    </message>
</context>
</TS>
