<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message numerus="yes">
        <source>%n más</source>
        <translation>
            <numerusform>%n more</numerusform>
            <numerusform>%n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sin responsable</source>
        <translation>
            <numerusform>%n unassigned</numerusform>
            <numerusform>%n unassigned</numerusform>
        </translation>
    </message>
    <message>
        <source>Abrir</source>
        <translation>Open</translation>
    </message>
    <message numerus="yes">
        <source>Debes %n pendientes</source>
        <translation>
            <numerusform>You owe %n to-do</numerusform>
            <numerusform>You owe %n to-dos</numerusform>
        </translation>
    </message>
    <message>
        <source>Debes 1 pendiente</source>
        <translation>You owe 1 to-do</translation>
    </message>
    <message numerus="yes">
        <source>En %n min: %1</source>
        <translation>
            <numerusform>In %n min: %1</numerusform>
            <numerusform>In %n min: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>La última fue hoy. No quedaron pendientes abiertos.</source>
        <translation>The last one was today. No open to-dos were left.</translation>
    </message>
    <message>
        <source>La última fue el %1. No quedaron pendientes abiertos.</source>
        <translation>The last one was on %1. No open to-dos were left.</translation>
    </message>
    <message>
        <source>Quedaste en 1 cosa (%1).</source>
        <translation>You took on 1 thing (%1).</translation>
    </message>
    <message numerus="yes">
        <source>Quedaste en %n cosas (%1).</source>
        <translation>
            <numerusform>You took on %n thing (%1).</numerusform>
            <numerusform>You took on %n things (%1).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Te deben %n</source>
        <translation>
            <numerusform>Others owe you %n</numerusform>
            <numerusform>Others owe you %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Te deben %n: %1.</source>
        <translation>
            <numerusform>Others owe you %n: %1.</numerusform>
            <numerusform>Others owe you %n: %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>Prepárate · a las </source>
        <translation>Get ready · at </translation>
    </message>
    <message>
        <source>Tu semana</source>
        <translation>Your week</translation>
    </message>
</context>
</TS>
