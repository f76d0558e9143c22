<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>%1: se ha tocado en %2 reuniones sin decidirse</source>
        <translation>%1: discussed in %2 meetings without a decision</translation>
    </message>
    <message>
        <source>%lld pendientes abiertos</source>
        <translation>%lld open to-dos</translation>
    </message>
    <message>
        <source>1 reunión</source>
        <translation>1 meeting</translation>
    </message>
    <message>
        <source>%lld reuniones</source>
        <translation>%lld meetings</translation>
    </message>
    <message>
        <source>%lld sin responsable</source>
        <translation>%lld without owner</translation>
    </message>
    <message>
        <source>1 pendiente abierto</source>
        <translation>1 open to-do</translation>
    </message>
    <message>
        <source>Abrir en el correo</source>
        <translation>Open in mail</translation>
    </message>
    <message>
        <source>Al copiar o enviar se agrega «%1». Puedes quitarlo en Ajustes.</source>
        <translation>Copying or sending adds “%1”. You can turn it off in Settings.</translation>
    </message>
    <message>
        <source>Archivar %lld</source>
        <translation>Archive %lld</translation>
    </message>
    <message>
        <source>Archivar los de hace más de un mes (%lld)</source>
        <translation>Archive those older than a month (%lld)</translation>
    </message>
    <message>
        <source>Asunto</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>Borrar la conversación de esta serie</source>
        <translation>Clear this series' conversation</translation>
    </message>
    <message>
        <source>Cambiar el nombre del proyecto</source>
        <translation>Rename the project</translation>
    </message>
    <message>
        <source>Cerrar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>No hay dónde compartirlo en este escritorio. Usa Copiar.</source>
        <translation>There is nowhere to share it on this desktop. Use Copy.</translation>
    </message>
    <message>
        <source>Compartir…</source>
        <translation>Share…</translation>
    </message>
    <message>
        <source>Copiado</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>Copiar</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Correo</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>Debes %lld pendientes</source>
        <translation>You owe %lld to-dos</translation>
    </message>
    <message>
        <source>Debes 1 pendiente</source>
        <translation>You owe 1 to-do</translation>
    </message>
    <message>
        <source>Desde %1</source>
        <translation>Since %1</translation>
    </message>
    <message>
        <source>El chat necesita conexión a los resúmenes en la nube: revisa Ajustes › Avanzado.</source>
        <translation>The chat needs the cloud summaries: check Settings › Advanced.</translation>
    </message>
    <message>
        <source>En %1, el idioma de la reunión. Revísalo antes de enviarlo.</source>
        <translation>In %1, the language of the meeting. Review it before sending.</translation>
    </message>
    <message>
        <source>Enviar pregunta (Ctrl+↩)</source>
        <translation>Send question (Ctrl+↩)</translation>
    </message>
    <message>
        <source>Escribiendo el seguimiento…</source>
        <translation>Writing the follow-up…</translation>
    </message>
    <message>
        <source>Guardar</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Inicia sesión para preguntarle a tus reuniones. Lo que escribas se queda aquí.</source>
        <translation>Sign in to ask your meetings. What you type stays here.</translation>
    </message>
    <message>
        <source>La última fue hoy</source>
        <translation>The last one was today</translation>
    </message>
    <message>
        <source>La última fue el %1</source>
        <translation>The last one was on %1</translation>
    </message>
    <message>
        <source>Leyendo los resúmenes…</source>
        <translation>Reading the summaries…</translation>
    </message>
    <message>
        <source>Lo que te deben</source>
        <translation>What others owe you</translation>
    </message>
    <message>
        <source>Lo que tú debes</source>
        <translation>What you owe</translation>
    </message>
    <message>
        <source>Mensaje (Slack, WhatsApp, Teams)</source>
        <translation>Message (Slack, WhatsApp, Teams)</translation>
    </message>
    <message>
        <source>No pudimos redactarlo en la nube; este es más simple. Puedes cerrar y volver a intentarlo.</source>
        <translation>We couldn't write it in the cloud; this one is simpler. You can close and try again.</translation>
    </message>
    <message>
        <source>No quedaron pendientes abiertos.</source>
        <translation>No open to-dos were left.</translation>
    </message>
    <message>
        <source>Nombre del proyecto</source>
        <translation>Project name</translation>
    </message>
    <message>
        <source>Para retomar</source>
        <translation>To pick up</translation>
    </message>
    <message>
        <source>Pregunta lo que quieras sobre las reuniones de esta serie.</source>
        <translation>Ask anything about this series' meetings.</translation>
    </message>
    <message>
        <source>Pregunta lo que quieras sobre las reuniones de este proyecto.</source>
        <translation>Ask anything about this project's meetings.</translation>
    </message>
    <message>
        <source>Pregunta sobre %1…</source>
        <translation>Ask about %1…</translation>
    </message>
    <message>
        <source>Prepárate para la próxima</source>
        <translation>Get ready for the next one</translation>
    </message>
    <message>
        <source>Quedan como «ya no necesarias» en Pendientes, donde puedes reabrirlos. Siguen en el resumen de cada reunión.</source>
        <translation>They stay as “no longer needed” in To-dos, where you can reopen them. They remain in each meeting's summary.</translation>
    </message>
    <message>
        <source>Revisando las reuniones anteriores…</source>
        <translation>Reviewing earlier meetings…</translation>
    </message>
    <message>
        <source>Seguimiento</source>
        <translation>Follow-up</translation>
    </message>
    <message>
        <source>Sesión %lld</source>
        <translation>Session %lld</translation>
    </message>
    <message>
        <source>Sin pendientes abiertos</source>
        <translation>No open to-dos</translation>
    </message>
    <message>
        <source>Sin resumen todavía</source>
        <translation>No summary yet</translation>
    </message>
    <message>
        <source>Te deben %lld</source>
        <translation>Owed to you %lld</translation>
    </message>
    <message>
        <source>Tus notas: </source>
        <translation>Your notes: </translation>
    </message>
    <message>
        <source>Vencido</source>
        <translation>Overdue</translation>
    </message>
    <message>
        <source>Ver la reunión anterior</source>
        <translation>See the previous meeting</translation>
    </message>
    <message>
        <source>Verlos en Pendientes</source>
        <translation>See them in To-dos</translation>
    </message>
    <message>
        <source>Volver a %1</source>
        <translation>Back to %1</translation>
    </message>
    <message>
        <source>desde hace %lld sesiones</source>
        <translation>open for %lld sessions</translation>
    </message>
    <message>
        <source>desde hace 1 sesión</source>
        <translation>open for 1 session</translation>
    </message>
    <message>
        <source>y %lld más en Pendientes</source>
        <translation>and %lld more in To-dos</translation>
    </message>
    <message>
        <source>¿Archivar los pendientes de hace más de un mes?</source>
        <translation>Archive the to-dos older than a month?</translation>
    </message>
    <message>
        <source>¿Borrar la conversación de esta serie?</source>
        <translation>Clear this series' conversation?</translation>
    </message>
    <message>
        <source>¿Cómo han cambiado los temas de una reunión a otra?</source>
        <translation>How have the topics changed from one meeting to the next?</translation>
    </message>
    <message>
        <source>¿Qué decidimos hasta ahora?</source>
        <translation>What have we decided so far?</translation>
    </message>
    <message>
        <source>¿Qué quedó pendiente y de quién?</source>
        <translation>What is still open, and whose is it?</translation>
    </message>
    <message>
        <source>Borrador hecho en tu computadora: Kavu no tiene acceso a un modelo en la nube. Inicia sesión o agrega tu clave en Ajustes › Avanzado para uno más completo.</source>
        <translation>Draft made on your computer: Kavu has no access to a cloud model. Sign in or add your key in Settings › Advanced for a fuller one.</translation>
    </message>
    <message>
        <source>Abrir Ajustes</source>
        <translation>Open Settings</translation>
    </message>
</context>
</TS>
