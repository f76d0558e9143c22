<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Agregar</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Agregar a Pendientes</source>
        <translation>Add to To-dos</translation>
    </message>
    <message>
        <source>Agregar tarea</source>
        <translation>Add to-do</translation>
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
        <source>Eliminar tarea</source>
        <translation>Delete to-do</translation>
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
        <source>Kavu las usa en el aviso antes de la próxima reunión, en el chat y al volver a resumir (se envían a la nube con la reunión). No van en el seguimiento.</source>
        <translation>Kavu uses them in the reminder before the next meeting, in the chat and when summarizing again (they are sent to the cloud with the meeting). They are not included in the follow-up.</translation>
    </message>
    <message>
        <source>Lo que quieras recordar y no se dijo en la reunión: contexto, ideas, links…</source>
        <translation>Anything you want to remember that wasn't said in the meeting: context, ideas, links…</translation>
    </message>
    <message>
        <source>Marcar como hecha</source>
        <translation>Mark as done</translation>
    </message>
    <message>
        <source>Me sirvió</source>
        <translation>Useful</translation>
    </message>
    <message>
        <source>Mis notas</source>
        <translation>My notes</translation>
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
        <source>Para alguien más, termina con su nombre: «Mandar el contrato — Marta».</source>
        <translation>For someone else, end with their name: “Send the contract — Marta”.</translation>
    </message>
    <message>
        <source>Reabrir</source>
        <translation>Reopen</translation>
    </message>
    <message>
        <source>Se envía a Kavu para mejorar los resúmenes. El resumen y la transcripción no se envían.</source>
        <translation>Sent to Kavu to improve summaries. The summary and the transcript are not sent.</translation>
    </message>
    <message>
        <source>Tareas que agregaste</source>
        <translation>To-dos you added</translation>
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
    <message>
        <source>%lld min antes</source>
        <translation>%lld min before</translation>
    </message>
    <message>
        <source>Actualizar el resumen</source>
        <translation>Update the summary</translation>
    </message>
    <message>
        <source>Corregiste quién dijo algunas líneas. El resumen todavía no lo refleja.</source>
        <translation>You corrected who said some lines. The summary doesn't reflect it yet.</translation>
    </message>
    <message>
        <source>El resumen se escribe cuando termines. Mientras, esto es lo último que se dijo:</source>
        <translation>The summary is written when you finish. Meanwhile, this is the latest that was said:</translation>
    </message>
    <message>
        <source>En vivo · borrador. Al terminar se separa por persona y se corrige.</source>
        <translation>Live · draft. When you finish, it is split by person and corrected.</translation>
    </message>
    <message>
        <source>Entendido</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>Escribir el resumen</source>
        <translation>Write the summary</translation>
    </message>
    <message>
        <source>Escuchando… El texto aparece cuando Kavu reconoce el idioma, tras unos segundos de conversación.</source>
        <translation>Listening… The text appears once Kavu recognizes the language, after a few seconds of conversation.</translation>
    </message>
    <message>
        <source>Esto puede tardar unos minutos.</source>
        <translation>This may take a few minutes.</translation>
    </message>
    <message>
        <source>Grabación de prueba · %1</source>
        <translation>Test recording · %1</translation>
    </message>
    <message>
        <source>Grabando · %1</source>
        <translation>Recording · %1</translation>
    </message>
    <message>
        <source>Habla como en una reunión, por ejemplo: «Marta, ¿me mandas el reporte el viernes?». Se detiene sola en %lld s.</source>
        <translation>Speak as in a meeting, for example: “Marta, can you send me the report on Friday?”. It stops by itself in %lld s.</translation>
    </message>
    <message>
        <source>Falta el modelo de transcripción, así que no hay texto en vivo. Kavu lo descarga solo cuando hay conexión (Ajustes › Avanzado › Modelo de whisper); la grabación sigue y se transcribe después.</source>
        <translation>The transcription model is missing, so there is no live text. Kavu downloads it by itself when there is a connection (Settings › Advanced › Whisper model); the recording goes on and is transcribed later.</translation>
    </message>
    <message>
        <source>La transcripción en vivo está apagada (Ajustes › Avanzado). Se hará al terminar.</source>
        <translation>Live transcription is off (Settings › Advanced). It will be done when you finish.</translation>
    </message>
    <message>
        <source>La transcripción en vivo no está disponible para este idioma. Se hará al terminar.</source>
        <translation>Live transcription isn't available for this language. It will be done when you finish.</translation>
    </message>
    <message>
        <source>Las tareas tienen casilla para marcarlas cuando estén hechas. Las de todas tus reuniones se juntan en Pendientes, en la barra lateral.</source>
        <translation>To-dos have a box to tick when they're done. Those from all your meetings gather in To-dos, in the sidebar.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Parece otra sesión de «%1». ¿La agrego a esa serie?</source>
        <translation>This looks like another session of “%1”. Add it to that series?</translation>
    </message>
    <message>
        <source>Preparando el resumen…</source>
        <translation>Preparing the summary…</translation>
    </message>
    <message>
        <source>Recordar voces</source>
        <translation>Remember voices</translation>
    </message>
    <message>
        <source>Sin resumen</source>
        <translation>No summary</translation>
    </message>
    <message>
        <source>Sí, agregar</source>
        <translation>Yes, add it</translation>
    </message>
    <message>
        <source>Sí, ponerle el mismo nombre</source>
        <translation>Yes, give it the same name</translation>
    </message>
    <message>
        <source>Ver Pendientes</source>
        <translation>View To-dos</translation>
    </message>
    <message>
        <source>Ver toda la transcripción en vivo</source>
        <translation>View the whole live transcript</translation>
    </message>
    <message>
        <source>justo antes</source>
        <translation>just before</translation>
    </message>
    <message>
        <source>¿Es la continuación de «%1»? Terminó %2 de que empezara esta.</source>
        <translation>Is this the continuation of “%1”? It ended %2 this one started.</translation>
    </message>
    <message>
        <source>¿Quieres que Kavu reconozca la voz de %1 y de quien nombres, a partir de tus próximas reuniones? Las voces se guardan solo en este equipo y las puedes borrar cuando quieras. Pide permiso a quien vayas a reconocer.</source>
        <translation>Do you want Kavu to recognize the voice of %1 and of anyone you name, from your next meetings on? Voices are kept only on this computer and you can delete them whenever you want. Ask for permission from anyone you are going to recognize.</translation>
    </message>
    <message>
        <source>Esperando la transcripción…</source>
        <translation>Waiting for the transcript…</translation>
    </message>
    <message>
        <source>El resumen se escribe en cuanto termine. Esto puede tardar unos minutos.</source>
        <translation>The summary is written as soon as it is done. This may take a few minutes.</translation>
    </message>
</context>
</TS>
