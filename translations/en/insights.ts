<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>¿Qué me pidieron esta semana?</source>
        <translation>What was I asked for this week?</translation>
    </message>
    <message>
        <source>¿Qué decidimos el mes pasado?</source>
        <translation>What did we decide last month?</translation>
    </message>
    <message>
        <source>¿Qué tengo pendiente con cada persona?</source>
        <translation>What do I still owe each person?</translation>
    </message>
    <message>
        <source>Abrir esta reunión</source>
        <translation>Open this meeting</translation>
    </message>
    <message>
        <source>Abrir en este momento de la transcripción</source>
        <translation>Open at this moment of the transcript</translation>
    </message>
    <message>
        <source>Chat: </source>
        <translation>Chat: </translation>
    </message>
</context>
</TS>
