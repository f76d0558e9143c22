<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>No se pudo crear el archivo de audio %1: %2</source>
        <translation>Could not create the audio file %1: %2</translation>
    </message>
    <message>
        <source>No se pudo leer el archivo %1: %2</source>
        <translation>Could not read the file %1: %2</translation>
    </message>
    <message>
        <source>no se puede abrir</source>
        <translation>it cannot be opened</translation>
    </message>
    <message>
        <source>el formato del audio cambia a mitad del archivo</source>
        <translation>the audio format changes partway through the file</translation>
    </message>
    <message>
        <source>no se pudieron convertir las muestras</source>
        <translation>the samples could not be converted</translation>
    </message>
    <message>
        <source>%1 falló (código %2)</source>
        <translation>%1 failed (code %2)</translation>
    </message>
    <message>
        <source>Conectar con el servidor de sonido</source>
        <translation>Connecting to the sound server</translation>
    </message>
    <message>
        <source>Leer fuentes de sonido</source>
        <translation>Reading the sound sources</translation>
    </message>
    <message>
        <source>Leer grabaciones activas</source>
        <translation>Reading the active recordings</translation>
    </message>
    <message>
        <source>Leer entrada predeterminada</source>
        <translation>Reading the default input</translation>
    </message>
    <message>
        <source>Leer salida predeterminada</source>
        <translation>Reading the default output</translation>
    </message>
    <message>
        <source>Leer fuente de sonido</source>
        <translation>Reading the sound source</translation>
    </message>
    <message>
        <source>Crear grabación</source>
        <translation>Creating the recording</translation>
    </message>
    <message>
        <source>Iniciar grabación</source>
        <translation>Starting the recording</translation>
    </message>
    <message>
        <source>No hay ningún micrófono disponible.</source>
        <translation>No microphone is available.</translation>
    </message>
    <message>
        <source>Leer formato de la salida</source>
        <translation>Reading the output's format</translation>
    </message>
    <message>
        <source>Iniciar captura del sistema</source>
        <translation>Starting the system capture</translation>
    </message>
</context>
</TS>
