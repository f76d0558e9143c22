<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>No se pudo crear la carpeta %1.</source>
        <translation>Could not create the folder %1.</translation>
    </message>
    <message>
        <source>No se pudo cambiar el inicio automático: </source>
        <translation>Could not change the start at login: </translation>
    </message>
    <message>
        <source>Todavía no tienes reuniones con transcripción o resumen. Cuando grabes una, podrás preguntarle aquí.</source>
        <translation>You have no meetings with a transcript or summary yet. Once you record one, you can ask about it here.</translation>
    </message>
    <message>
        <source>Kavu no tiene acceso al Calendario. Elige una carpeta de calendarios en los ajustes de Kavu.</source>
        <translation>Kavu has no access to the Calendar. Choose a calendar folder in Kavu's settings.</translation>
    </message>
    <message>
        <source>En 10 min: Sync con Rosa</source>
        <translation>In 10 min: Sync with Rosa</translation>
    </message>
    <message>
        <source>Así se ve el aviso antes de una reunión: lo que quedó pendiente la vez pasada.</source>
        <translation>This is how the notice before a meeting looks: what was left open last time.</translation>
    </message>
    <message>
        <source>No se pudo iniciar la grabación: </source>
        <translation>Could not start recording: </translation>
    </message>
    <message>
        <source>audio del sistema: </source>
        <translation>system audio: </translation>
    </message>
    <message>
        <source>micrófono: sin permiso (ajustes de privacidad del escritorio)</source>
        <translation>microphone: no permission (the desktop's privacy settings)</translation>
    </message>
    <message>
        <source>micrófono: </source>
        <translation>microphone: </translation>
    </message>
    <message>
        <source>No se pudo iniciar la grabación (</source>
        <translation>Could not start recording (</translation>
    </message>
    <message>
        <source>Grabando solo en parte. Falló </source>
        <translation>Recording only in part. Failed: </translation>
    </message>
    <message>
        <source>Kavu está grabando · </source>
        <translation>Kavu is recording · </translation>
    </message>
    <message>
        <source>Avisa a los participantes. Para detener la grabación, usa el icono de Kavu en la bandeja del sistema.</source>
        <translation>Let the participants know. To stop recording, use the Kavu icon in the system tray.</translation>
    </message>
    <message>
        <source>Avisa a los participantes. Para detener la grabación, usa «Detener y resumir» en la ventana de Kavu.</source>
        <translation>Let the participants know. To stop recording, use “Stop and summarize” in the Kavu window.</translation>
    </message>
    <message>
        <source>Parte del audio no se pudo guardar. Revisa que haya espacio libre en el disco.</source>
        <translation>Part of the audio could not be saved. Check that there is free space on the disk.</translation>
    </message>
    <message>
        <source>Se perdió parte de la grabación al cambiar de dispositivo de audio.</source>
        <translation>Part of the recording was lost when the audio device changed.</translation>
    </message>
    <message>
        <source>El audio del sistema llegó en silencio. Comprueba que el sonido de la llamada salga por la salida de audio predeterminada.</source>
        <translation>The system audio arrived silent. Check that the call's sound plays through the default audio output.</translation>
    </message>
    <message>
        <source>Grabación de prueba</source>
        <translation>Test recording</translation>
    </message>
    <message>
        <source>Kavu se cerró mientras grababa.</source>
        <translation>Kavu quit while recording.</translation>
    </message>
    <message>
        <source>Kavu no está escuchando nada en esta grabación. Revisa el micrófono y que el audio de la reunión suene en este equipo.</source>
        <translation>Kavu is not hearing anything in this recording. Check the microphone and that the meeting's audio plays on this computer.</translation>
    </message>
    <message>
        <source>Kavu no está escuchando la llamada</source>
        <translation>Kavu is not hearing the call</translation>
    </message>
    <message>
        <source>En 3 minutos no se escuchó nada. Revisa el micrófono y que el audio de la reunión suene en este equipo.</source>
        <translation>Nothing was heard in 3 minutes. Check the microphone and that the meeting's audio plays on this computer.</translation>
    </message>
    <message>
        <source>No se pudo leer el archivo de ajustes %1. Sigue como estaba; mientras no se pueda leer, lo que cambies en los ajustes vale solo hasta que cierres Kavu.</source>
        <translation>The settings file %1 could not be read. It is left as it was; until it can be read, whatever you change in the settings lasts only until you quit Kavu.</translation>
    </message>
</context>
</TS>
