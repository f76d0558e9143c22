<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Ese audio dura más de 3 horas. Kavu importa grabaciones de reuniones de hasta 3 horas.</source>
        <translation>That audio is longer than 3 hours. Kavu imports meeting recordings of up to 3 hours.</translation>
    </message>
    <message>
        <source>Ese audio está vacío o dura muy poco.</source>
        <translation>That audio is empty or too short.</translation>
    </message>
    <message>
        <source>Kavu no pudo leer ese archivo. Prueba con un audio m4a, mp3, wav o aiff.</source>
        <translation>Kavu could not read that file. Try an m4a, mp3, wav or aiff audio file.</translation>
    </message>
    <message>
        <source>Ese audio ya está en Kavu: «%1».</source>
        <translation>That audio is already in Kavu: “%1”.</translation>
    </message>
    <message>
        <source>Audio importado</source>
        <translation>Imported audio</translation>
    </message>
    <message>
        <source>No se pudo importar: %1</source>
        <translation>Could not import: %1</translation>
    </message>
    <message>
        <source>Preparando el audio…</source>
        <translation>Preparing the audio…</translation>
    </message>
    <message>
        <source>Kavu no pudo convertir ese audio. Prueba con otro formato (m4a, mp3, wav).</source>
        <translation>Kavu could not convert that audio. Try another format (m4a, mp3, wav).</translation>
    </message>
    <message>
        <source>Generando resumen…</source>
        <translation>Writing the summary…</translation>
    </message>
    <message>
        <source>Sin resumen: </source>
        <translation>No summary: </translation>
    </message>
    <message>
        <source>Sin cuenta no hay resúmenes en la nube: inicia sesión en Ajustes › Cuenta. Mientras tanto, Kavu resume en tu computadora con un modelo local que se descarga (2.5 GB) en el primer resumen.</source>
        <translation>Without an account there are no cloud summaries: sign in under Settings › Account. Until then, Kavu summarizes on your computer with a local model that downloads (2.5 GB) with the first summary.</translation>
    </message>
    <message>
        <source>Falta una API key para los resúmenes en la nube: agrégala en Ajustes › Avanzado. Mientras tanto, Kavu resume en tu computadora con un modelo local que se descarga (2.5 GB) en el primer resumen.</source>
        <translation>Cloud summaries need an API key: add it under Settings › Advanced. Until then, Kavu summarizes on your computer with a local model that downloads (2.5 GB) with the first summary.</translation>
    </message>
    <message>
        <source>Sin resumen: no iniciaste sesión para resumir en la nube (Ajustes › Cuenta) y no se pudo descargar el modelo local. %1</source>
        <translation>No summary: you are not signed in for cloud summaries (Settings › Account) and the local model could not be downloaded. %1</translation>
    </message>
    <message>
        <source>Sin resumen: falta una API key para resumir en la nube (Ajustes › Avanzado) y no se pudo descargar el modelo local. %1</source>
        <translation>No summary: cloud summaries need an API key (Settings › Advanced) and the local model could not be downloaded. %1</translation>
    </message>
    <message>
        <source>Transcripción: </source>
        <translation>Transcription: </translation>
    </message>
    <message>
        <source>Terminando la transcripción en vivo…</source>
        <translation>Finishing the live transcription…</translation>
    </message>
    <message>
        <source>Preparando la transcripción (se descarga una sola vez)…</source>
        <translation>Preparing transcription (downloaded only once)…</translation>
    </message>
    <message>
        <source>Transcribiendo tu voz…</source>
        <translation>Transcribing your voice…</translation>
    </message>
    <message>
        <source>Transcribiendo a los demás participantes…</source>
        <translation>Transcribing the other participants…</translation>
    </message>
    <message>
        <source>Transcribiendo la grabación…</source>
        <translation>Transcribing the recording…</translation>
    </message>
    <message>
        <source>Distinguiendo a los demás participantes…</source>
        <translation>Telling the other participants apart…</translation>
    </message>
    <message>
        <source>Distinguiendo las voces…</source>
        <translation>Telling the voices apart…</translation>
    </message>
</context>
</TS>
