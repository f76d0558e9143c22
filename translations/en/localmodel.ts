<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>El fragmento es demasiado largo para el modelo local.</source>
        <translation>The passage is too long for the local model.</translation>
    </message>
    <message>
        <source>El modelo local no tiene una plantilla de chat compatible.</source>
        <translation>The local model has no compatible chat template.</translation>
    </message>
    <message>
        <source>El modelo local no tiene vocabulario.</source>
        <translation>The local model has no vocabulary.</translation>
    </message>
    <message>
        <source>No se conoce la huella SHA-256 del modelo local, así que no se puede descargar de forma segura.</source>
        <translation>The SHA-256 digest of the local model is not known, so it cannot be downloaded safely.</translation>
    </message>
    <message>
        <source>No se pudo cargar el modelo local %1.</source>
        <translation>Could not load the local model %1.</translation>
    </message>
    <message>
        <source>No se pudo crear el contexto del modelo local.</source>
        <translation>Could not create the local model's context.</translation>
    </message>
    <message>
        <source>llama.cpp no pudo procesar el texto (%1).</source>
        <translation>llama.cpp could not process the text (%1).</translation>
    </message>
</context>
</TS>
