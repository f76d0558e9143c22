<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>La transcripción está vacía.</source>
        <translation>The transcript is empty.</translation>
    </message>
    <message>
        <source>Escribiendo el resumen…</source>
        <translation>Writing the summary…</translation>
    </message>
    <message>
        <source>Descargando modelo local: %1 %</source>
        <translation>Downloading the local model: %1 %</translation>
    </message>
    <message>
        <source>Cargando modelo local…</source>
        <translation>Loading the local model…</translation>
    </message>
    <message>
        <source>Identificando el tipo de reunión…</source>
        <translation>Identifying the meeting type…</translation>
    </message>
    <message>
        <source>Resumiendo parte %1 de %2…</source>
        <translation>Summarizing part %1 of %2…</translation>
    </message>
    <message>
        <source>Revisando que no falte ningún compromiso…</source>
        <translation>Checking that no commitment is missing…</translation>
    </message>
    <message>
        <source>Verificando decisiones y tareas…</source>
        <translation>Verifying decisions and action items…</translation>
    </message>
</context>
</TS>
