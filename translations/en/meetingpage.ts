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
</context>
</TS>
