<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Hoy · %1</source>
        <translation>Today · %1</translation>
    </message>
    <message>
        <source>Ayer · %1</source>
        <translation>Yesterday · %1</translation>
    </message>
    <message>
        <source>Ayer</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>Transcribiendo</source>
        <translation>Transcribing</translation>
    </message>
    <message>
        <source>Resumiendo</source>
        <translation>Summarizing</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Resultados</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>Ninguna reunión menciona eso.</source>
        <translation>No meeting mentions that.</translation>
    </message>
    <message>
        <source>Buscando en las reuniones más antiguas…</source>
        <translation>Searching the older meetings…</translation>
    </message>
    <message>
        <source>Pendientes</source>
        <translation>To-dos</translation>
    </message>
    <message>
        <source>Preguntar</source>
        <translation>Ask</translation>
    </message>
    <message>
        <source>Proyectos</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Series</translation>
    </message>
    <message>
        <source>Ver menos</source>
        <translation>Show less</translation>
    </message>
    <message>
        <source>Ver todas (%1)</source>
        <translation>Show all (%1)</translation>
    </message>
    <message>
        <source>Esta semana</source>
        <translation>This week</translation>
    </message>
    <message>
        <source>Sin llamadas esta semana</source>
        <translation>No calls this week</translation>
    </message>
    <message>
        <source>Cargar semana anterior · %1</source>
        <translation>Load previous week · %1</translation>
    </message>
    <message>
        <source>Ver solo esta semana</source>
        <translation>Show only this week</translation>
    </message>
    <message>
        <source>Pulsa Grabar cuando empiece tu reunión, o activa la grabación automática en Ajustes.</source>
        <translation>Press Record when your meeting starts, or turn on automatic recording in Settings.</translation>
    </message>
    <message>
        <source>Kavu graba solo cuando entras a una llamada de Zoom, Meet, Teams, Slack, Webex o Discord. También puedes grabar ahora.</source>
        <translation>Kavu records on its own when you join a Zoom, Meet, Teams, Slack, Webex or Discord call. You can also record now.</translation>
    </message>
    <message>
        <source>Grabaciones (%1)</source>
        <translation>Recordings (%1)</translation>
    </message>
    <message>
        <source>Elige grabaciones de reuniones: Kavu las transcribe y resume como una llamada.</source>
        <translation>Choose meeting recordings: Kavu transcribes and summarizes them like a call.</translation>
    </message>
    <message>
        <source>Todos los archivos (*)</source>
        <translation>All Files (*)</translation>
    </message>
    <message>
        <source>Renombrar…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>Procesar de nuevo</source>
        <translation>Process Again</translation>
    </message>
    <message>
        <source>Mover a la Papelera</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>Importar una grabación (por ejemplo, una reunión en persona grabada con el teléfono) (Ctrl+O)</source>
        <translation>Import a recording (for example, an in-person meeting recorded on your phone) (Ctrl+O)</translation>
    </message>
    <message>
        <source>Importando…</source>
        <translation>Importing…</translation>
    </message>
    <message>
        <source>Detener y resumir</source>
        <translation>Stop and summarize</translation>
    </message>
    <message>
        <source>Detener la grabación y hacer el resumen (Mayús+Ctrl+R)</source>
        <translation>Stop recording and write the summary (Shift+Ctrl+R)</translation>
    </message>
    <message>
        <source>Grabar una reunión ahora (Mayús+Ctrl+R)</source>
        <translation>Record a meeting now (Shift+Ctrl+R)</translation>
    </message>
    <message>
        <source>Buscar reuniones</source>
        <translation>Search meetings</translation>
    </message>
    <message>
        <source>Tu primera reunión, aquí.</source>
        <translation>Your first meeting, right here.</translation>
    </message>
    <message>
        <source>Cerrar aviso</source>
        <translation>Close Notice</translation>
    </message>
    <message>
        <source>Elige una reunión</source>
        <translation>Choose a meeting</translation>
    </message>
</context>
</TS>
