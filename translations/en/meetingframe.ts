<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Buscar en esta reunión</source>
        <translation>Find in this meeting</translation>
    </message>
    <message>
        <source>Buscar una palabra en esta reunión (Ctrl+F)</source>
        <translation>Find a word in this meeting (Ctrl+F)</translation>
    </message>
    <message>
        <source>Preparar seguimiento</source>
        <translation>Prepare follow-up</translation>
    </message>
    <message>
        <source>Un correo o mensaje con lo acordado, listo para enviar</source>
        <translation>An email or message with what was agreed, ready to send</translation>
    </message>
    <message>
        <source>Vista</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Resumen</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>Transcripción</source>
        <translation>Transcript</translation>
    </message>
    <message>
        <source>Acciones</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Copiar resumen completo</source>
        <translation>Copy full summary</translation>
    </message>
    <message>
        <source>Copiar sección</source>
        <translation>Copy section</translation>
    </message>
    <message>
        <source>Copiar transcripción</source>
        <translation>Copy transcript</translation>
    </message>
    <message>
        <source>Tipo de reunión: </source>
        <translation>Meeting type: </translation>
    </message>
    <message>
        <source>Sin identificar</source>
        <translation>Unidentified</translation>
    </message>
    <message>
        <source>Volver a resumir</source>
        <translation>Summarize again</translation>
    </message>
    <message>
        <source>Procesar de nuevo (transcribir + resumir)</source>
        <translation>Process again (transcribe + summarize)</translation>
    </message>
    <message>
        <source>El audio de esta reunión ya se borró (Ajustes › Grabación).</source>
        <translation>This meeting's audio was already deleted (Settings › Recording).</translation>
    </message>
    <message>
        <source>Mostrar en el gestor de archivos</source>
        <translation>Show in the file manager</translation>
    </message>
    <message>
        <source>Sin transcripción</source>
        <translation>No transcript</translation>
    </message>
    <message>
        <source>Anterior</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Anterior (Mayús+Ctrl+G)</source>
        <translation>Previous (Shift+Ctrl+G)</translation>
    </message>
    <message>
        <source>Siguiente</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Siguiente (Ctrl+G o ↩)</source>
        <translation>Next (Ctrl+G or ↩)</translation>
    </message>
    <message>
        <source>Listo</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>%1 de %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Sin resultados</source>
        <translation>No results</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
</context>
</TS>
