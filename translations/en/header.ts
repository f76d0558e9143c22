<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Grabando…</source>
        <translation>Recording…</translation>
    </message>
    <message>
        <source>Transcribiendo…</source>
        <translation>Transcribing…</translation>
    </message>
    <message>
        <source>No pudimos procesar esta reunión.</source>
        <translation>We couldn't process this meeting.</translation>
    </message>
    <message>
        <source>No pudimos escribir el resumen.</source>
        <translation>We couldn't write the summary.</translation>
    </message>
    <message>
        <source>Intentar de nuevo</source>
        <translation>Try again</translation>
    </message>
    <message>
        <source>Falta tu voz en esta transcripción: no se pudo leer el audio de tu micrófono.</source>
        <translation>Your voice is missing from this transcript: the audio from your microphone couldn't be read.</translation>
    </message>
    <message>
        <source>Faltan los demás en esta transcripción: no se pudo leer el audio de la llamada.</source>
        <translation>The others are missing from this transcript: the call's audio couldn't be read.</translation>
    </message>
    <message>
        <source>Nube: %1 solicitudes · %2 tokens de entrada · %3 de salida</source>
        <translation>Cloud: %1 requests · %2 input tokens · %3 output</translation>
    </message>
    <message>
        <source>Cambiar el nombre de la llamada</source>
        <translation>Rename the call</translation>
    </message>
    <message>
        <source>Nombre de la llamada</source>
        <translation>Call name</translation>
    </message>
    <message>
        <source>Ver la historia de esta serie y preguntarle</source>
        <translation>See this series' history and ask it</translation>
    </message>
    <message>
        <source>Participantes:</source>
        <translation>Participants:</translation>
    </message>
    <message>
        <source>Clic en un nombre para renombrarlo</source>
        <translation>Click a name to rename it</translation>
    </message>
    <message>
        <source>Tú eres una de estas voces: ponle tu nombre a la tuya para que tus tareas aparezcan como tuyas.</source>
        <translation>You are one of these voices: give yours your name so your tasks show up as yours.</translation>
    </message>
    <message>
        <source>Espera a que termine el procesamiento para renombrar</source>
        <translation>Wait for processing to finish to rename</translation>
    </message>
    <message>
        <source>Reconocido por su voz (%1 % de parecido). Clic para corregir.</source>
        <translation>Recognized by voice (%1 % match). Click to correct.</translation>
    </message>
    <message>
        <source>Renombrar a %1</source>
        <translation>Rename %1</translation>
    </message>
    <message>
        <source>Nombre de este participante</source>
        <translation>Name of this participant</translation>
    </message>
    <message>
        <source>Nombre</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Invitados:</source>
        <translation>Invitees:</translation>
    </message>
    <message>
        <source>Se aplica a la transcripción y al resumen. Déjalo vacío para volver a la etiqueta original.</source>
        <translation>Applies to the transcript and the summary. Leave it empty to go back to the original label.</translation>
    </message>
    <message>
        <source>Kavu lo reconoció por su voz (%1 % de parecido).</source>
        <translation>Kavu recognized them by voice (%1 % match).</translation>
    </message>
    <message>
        <source>No es %1</source>
        <translation>Not %1</translation>
    </message>
    <message>
        <source>Guardar</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>¿Es la misma persona que otro participante?</source>
        <translation>Is this the same person as another participant?</translation>
    </message>
    <message>
        <source>Unir con %1</source>
        <translation>Merge with %1</translation>
    </message>
    <message>
        <source>Su voz se parece a la de %1 (%2 %)</source>
        <translation>Their voice sounds like %1 (%2 %)</translation>
    </message>
    <message>
        <source>Lo llamaron así en la conversación</source>
        <translation>They were called this in the conversation</translation>
    </message>
    <message>
        <source>¿Es %1?</source>
        <translation>Is it %1?</translation>
    </message>
    <message>
        <source>Sí</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Ponerle %1 y recordar mejor su voz</source>
        <translation>Name them %1 and remember their voice better</translation>
    </message>
    <message>
        <source>Ponerle %1 en la transcripción y el resumen</source>
        <translation>Name them %1 in the transcript and the summary</translation>
    </message>
    <message>
        <source>Dejarlo sin nombre; puedes ponerle otro con un clic en su etiqueta</source>
        <translation>Leave it unnamed; you can give another name by clicking its label</translation>
    </message>
    <message>
        <source>Activa “Recordar voces” en Ajustes para que Kavu reconozca a esta persona en otras reuniones.</source>
        <translation>Turn on “Remember voices” in Settings so Kavu recognizes this person in other meetings.</translation>
    </message>
    <message>
        <source>Esta reunión se procesó con “Recordar voces” apagado: no hay voz que recordar.</source>
        <translation>This meeting was processed with “Remember voices” off: there is no voice to remember.</translation>
    </message>
    <message>
        <source>Kavu recordará su voz con este nombre, solo en este equipo.</source>
        <translation>Kavu will remember their voice with this name, only on this computer.</translation>
    </message>
    <message>
        <source>Habló muy poco (%1 s) para recordar su voz: hacen falta %2 s.</source>
        <translation>They spoke too little (%1 s) to remember their voice: %2 s are needed.</translation>
    </message>
    <message>
        <source>¿Una línea no es de esa persona? Haz clic derecho sobre ella y elige quién la dijo.</source>
        <translation>Is a line not from that person? Right-click it and choose who said it.</translation>
    </message>
    <message>
        <source>Esto lo dijo…</source>
        <translation>This was said by…</translation>
    </message>
    <message>
        <source>Otra persona</source>
        <translation>Someone else</translation>
    </message>
    <message>
        <source>Quitar de esta llamada</source>
        <translation>Remove from this call</translation>
    </message>
    <message>
        <source>Quitar solo de esta llamada (las demás llamadas «%1» lo conservan)</source>
        <translation>Remove from this call only (the other “%1” calls keep it)</translation>
    </message>
    <message>
        <source>Quitar de todas las llamadas «%1»</source>
        <translation>Remove from all “%1” calls</translation>
    </message>
    <message>
        <source>Agrega un proyecto a todas las llamadas «%1», también las futuras</source>
        <translation>Add a project to all “%1” calls, future ones too</translation>
    </message>
    <message>
        <source>Todas las llamadas «%1», también las futuras</source>
        <translation>All “%1” calls, future ones too</translation>
    </message>
    <message>
        <source>Abrir el proyecto</source>
        <translation>Open the project</translation>
    </message>
    <message>
        <source>Proyecto</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>¿Es de %1?</source>
        <translation>Is it part of %1?</translation>
    </message>
    <message>
        <source>#proyecto</source>
        <translation>#project</translation>
    </message>
    <message>
        <source>Cambiar</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Elegir</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>Hay varios eventos a esta hora. ¿Cuál era?</source>
        <translation>There are several events at this time. Which one was it?</translation>
    </message>
    <message>
        <source>Sin evento del calendario</source>
        <translation>No calendar event</translation>
    </message>
    <message>
        <source>Eventos alrededor de esta reunión</source>
        <translation>Events around this meeting</translation>
    </message>
    <message>
        <source>No hay eventos en tu calendario a esa hora.</source>
        <translation>There are no events in your calendar at that time.</translation>
    </message>
    <message>
        <source>No es ningún evento</source>
        <translation>It's not any event</translation>
    </message>
    <message numerus="yes">
        <source>Serie de %n reuniones</source>
        <translation>
            <numerusform>Series of %n meeting</numerusform>
            <numerusform>Series of %n meetings</numerusform>
        </translation>
    </message>
    <message>
        <source>1 invitado</source>
        <translation>1 invitee</translation>
    </message>
    <message numerus="yes">
        <source>%n invitados</source>
        <translation>
            <numerusform>%n invitee</numerusform>
            <numerusform>%n invitees</numerusform>
        </translation>
    </message>
    <message>
        <source>Falta el modelo de transcripción. Kavu lo descarga una sola vez, con conexión a internet, y lo guarda en %1.</source>
        <translation>The transcription model is missing. Kavu downloads it once, over an internet connection, and keeps it in %1.</translation>
    </message>
    <message>
        <source>Descargar el modelo</source>
        <translation>Download the model</translation>
    </message>
</context>
</TS>
