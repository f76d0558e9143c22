<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>1 hecha</source>
        <translation>1 done</translation>
    </message>
    <message>
        <source>1 pendiente</source>
        <translation>1 pending</translation>
    </message>
    <message>
        <source>1 ya no necesaria</source>
        <translation>1 no longer needed</translation>
    </message>
    <message>
        <source>%1 hechas</source>
        <translation>%1 done</translation>
    </message>
    <message>
        <source>%1 pendientes</source>
        <translation>%1 pending</translation>
    </message>
    <message>
        <source>%1 ya no necesarias</source>
        <translation>%1 no longer needed</translation>
    </message>
    <message>
        <source>Ya no es necesaria</source>
        <translation>No longer needed</translation>
    </message>
    <message>
        <source>Agregada por ti · %1</source>
        <translation>Added by you · %1</translation>
    </message>
    <message>
        <source>+1 parecida</source>
        <translation>+1 similar</translation>
    </message>
    <message>
        <source>+%1 parecidas</source>
        <translation>+%1 similar</translation>
    </message>
    <message>
        <source>Solo %1</source>
        <translation>Only %1</translation>
    </message>
    <message>
        <source>Todos los proyectos</source>
        <translation>All projects</translation>
    </message>
    <message>
        <source>Esta semana · %1</source>
        <translation>This week · %1</translation>
    </message>
    <message>
        <source>Semana del %1</source>
        <translation>Week of %1</translation>
    </message>
    <message>
        <source>Volver a %1</source>
        <translation>Back to %1</translation>
    </message>
    <message>
        <source>Mías</source>
        <translation>Mine</translation>
    </message>
    <message>
        <source>Todas</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Mostrar terminadas</source>
        <translation>Show finished</translation>
    </message>
    <message>
        <source>Ver los pendientes de todas tus reuniones</source>
        <translation>See the to-dos of all your meetings</translation>
    </message>
    <message>
        <source>Proyecto</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Para ver solo las tuyas, escribe tu nombre en Ajustes › Resúmenes.</source>
        <translation>To see only yours, type your name in Settings › Summaries.</translation>
    </message>
    <message>
        <source>Sin pendientes</source>
        <translation>No to-dos</translation>
    </message>
    <message>
        <source>Las tareas de tus reuniones aparecerán aquí. También puedes agregar las tuyas.</source>
        <translation>The tasks from your meetings will show up here. You can also add your own.</translation>
    </message>
    <message>
        <source>De semanas anteriores</source>
        <translation>From earlier weeks</translation>
    </message>
    <message>
        <source>Siguen abiertas hasta que las marques</source>
        <translation>They stay open until you mark them</translation>
    </message>
    <message>
        <source>Todo al día.</source>
        <translation>All caught up.</translation>
    </message>
    <message>
        <source>Revisión semanal</source>
        <translation>Weekly review</translation>
    </message>
    <message>
        <source>Se dijo algo muy parecido en otra reunión. Al marcarla, se marcan todas.</source>
        <translation>Something very similar was said in another meeting. Marking it marks them all.</translation>
    </message>
    <message>
        <source>No es la misma</source>
        <translation>Not the same</translation>
    </message>
    <message>
        <source>Tu semana</source>
        <translation>Your week</translation>
    </message>
    <message>
        <source>reunión</source>
        <translation>meeting</translation>
    </message>
    <message>
        <source>reuniones</source>
        <translation>meetings</translation>
    </message>
    <message>
        <source>tuyas hechas</source>
        <translation>yours done</translation>
    </message>
    <message>
        <source>te deben</source>
        <translation>owed to you</translation>
    </message>
    <message>
        <source>Escribe tu nombre en Ajustes › Resúmenes para separar lo tuyo de lo que te deben.</source>
        <translation>Type your name in Settings › Summaries to tell yours apart from what others owe you.</translation>
    </message>
    <message>
        <source>Kavu no puede mostrarte avisos</source>
        <translation>Kavu can’t show you alerts</translation>
    </message>
    <message>
        <source>Los avisos antes de tus reuniones y «Tu semana» no aparecen porque las notificaciones de Kavu están apagadas en el escritorio.</source>
        <translation>The alerts before your meetings and “Your week” don’t appear because Kavu’s notifications are off on the desktop.</translation>
    </message>
</context>
</TS>
