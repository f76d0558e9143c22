<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Agregar a Pendientes</source>
        <translation>Add to To-dos</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Comentario (opcional)</source>
        <translation>Comment (optional)</translation>
    </message>
    <message>
        <source>Convertirlo en tarea y agregarlo a Pendientes</source>
        <translation>Turn it into a task and add it to To-dos</translation>
    </message>
    <message>
        <source>Copiar esta sección</source>
        <translation>Copy this section</translation>
    </message>
    <message>
        <source>Cuéntanos qué pasó (opcional)</source>
        <translation>Tell us what happened (optional)</translation>
    </message>
    <message>
        <source>Descartar</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Enviar</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Gracias, lo revisaremos</source>
        <translation>Thanks, we'll look into it</translation>
    </message>
    <message>
        <source>Gracias, te sirvió</source>
        <translation>Thanks, glad it helped</translation>
    </message>
    <message>
        <source>Me sirvió</source>
        <translation>Useful</translation>
    </message>
    <message>
        <source>No es un compromiso: quitarlo</source>
        <translation>Not a commitment: remove it</translation>
    </message>
    <message>
        <source>No me sirvió</source>
        <translation>Not useful</translation>
    </message>
    <message>
        <source>Se envía a Kavu para mejorar los resúmenes. El resumen y la transcripción no se envían.</source>
        <translation>Sent to Kavu to improve summaries. The summary and the transcript are not sent.</translation>
    </message>
    <message>
        <source>Ver en la transcripción</source>
        <translation>View in transcript</translation>
    </message>
    <message>
        <source>¿Qué estuvo bien?</source>
        <translation>What went well?</translation>
    </message>
    <message>
        <source>¿Qué falló?</source>
        <translation>What went wrong?</translation>
    </message>
    <message>
        <source>¿Te sirvió este resumen?</source>
        <translation>Was this summary useful?</translation>
    </message>
</context>
</TS>
