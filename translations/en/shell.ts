<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Grabando %1</source>
        <translation>Recording %1</translation>
    </message>
    <message>
        <source>Grabando</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>Reunión detectada: %1</source>
        <translation>Meeting detected: %1</translation>
    </message>
    <message>
        <source>Esperando una reunión…</source>
        <translation>Waiting for a meeting…</translation>
    </message>
    <message>
        <source>Detener y resumir</source>
        <translation>Stop and summarize</translation>
    </message>
    <message>
        <source>Grabar ahora</source>
        <translation>Record now</translation>
    </message>
    <message>
        <source>Grabación manual</source>
        <translation>Manual recording</translation>
    </message>
    <message>
        <source>Kavu no puede grabar tu voz</source>
        <translation>Kavu can't record your voice</translation>
    </message>
    <message>
        <source>Falta el permiso del micrófono. Abre la configuración de sonido del escritorio y elige un micrófono para Kavu.</source>
        <translation>The microphone permission is missing. Open the desktop's sound settings and choose a microphone for Kavu.</translation>
    </message>
    <message>
        <source>Permitir</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>Abrir Configuración</source>
        <translation>Open Settings</translation>
    </message>
    <message>
        <source>Comprobando…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>Comprobar</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Kavu no oye a los demás participantes</source>
        <translation>Kavu can't hear the other participants</translation>
    </message>
    <message>
        <source>Falta el permiso del audio del sistema</source>
        <translation>The system audio permission is missing</translation>
    </message>
    <message>
        <source>Solo se graba tu voz. Abre la configuración de sonido del escritorio, comprueba que la salida que usas no esté silenciada y pulsa Comprobar.</source>
        <translation>Only your voice is recorded. Open the desktop's sound settings, make sure the output you use is not muted and press Check.</translation>
    </message>
    <message>
        <source>Kavu no ve tu calendario</source>
        <translation>Kavu can't see your calendar</translation>
    </message>
    <message>
        <source>Sin él, tus reuniones no toman el nombre del evento ni saben quién fue invitado. Ve a Ajustes de Kavu › Grabación › Calendario y elige la carpeta de tus calendarios.</source>
        <translation>Without it, your meetings don't take the event's name or know who was invited. Go to Kavu Settings › Recording › Calendar and choose your calendars folder.</translation>
    </message>
    <message>
        <source>Ahora no</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>¿Mover Kavu a Aplicaciones?</source>
        <translation>Move Kavu to Applications?</translation>
    </message>
    <message>
        <source>Kavu está abierto desde otra carpeta. En Aplicaciones se actualiza solo y puede abrirse al iniciar sesión.</source>
        <translation>Kavu is open from another folder. In Applications it updates itself and can open when you log in.</translation>
    </message>
    <message>
        <source>Mover a Aplicaciones</source>
        <translation>Move to Applications</translation>
    </message>
    <message>
        <source>No se pudo mover Kavu</source>
        <translation>Kavu could not be moved</translation>
    </message>
    <message>
        <source>Ciérralo y muévelo tú a la carpeta Aplicaciones de tu carpeta personal con el gestor de archivos.</source>
        <translation>Quit it and move it yourself to the Applications folder in your home folder with the file manager.</translation>
    </message>
    <message>
        <source>Abrir Kavu</source>
        <translation>Open Kavu</translation>
    </message>
    <message>
        <source>Descargando modelo de transcripción…</source>
        <translation>Downloading transcription model…</translation>
    </message>
    <message>
        <source>Cerrar aviso</source>
        <translation>Dismiss notice</translation>
    </message>
    <message>
        <source>Grabar reuniones automáticamente</source>
        <translation>Record meetings automatically</translation>
    </message>
    <message>
        <source>Ajustes</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Mayús</source>
        <translation>Shift</translation>
    </message>
    <message>
        <source>Ajustes…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>Salir de Kavu</source>
        <translation>Quit Kavu</translation>
    </message>
    <message>
        <source>Kavu está grabando o preparando un resumen</source>
        <translation>Kavu is recording or preparing a summary</translation>
    </message>
    <message>
        <source>Si sales ahora, se corta la grabación o se pierde el resumen en curso.</source>
        <translation>If you quit now, the recording stops or the summary in progress is lost.</translation>
    </message>
    <message>
        <source>Seguir en Kavu</source>
        <translation>Stay in Kavu</translation>
    </message>
    <message>
        <source>Salir de todos modos</source>
        <translation>Quit anyway</translation>
    </message>
    <message>
        <source>Archivo</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Importar audio…</source>
        <translation>Import audio…</translation>
    </message>
    <message>
        <source>Actualizar a %1</source>
        <translation>Update to %1</translation>
    </message>
    <message>
        <source>Hay una versión nueva de Kavu. Clic para ver qué cambió e instalarla.</source>
        <translation>A new version of Kavu is available. Click to see what changed and install it.</translation>
    </message>
    <message>
        <source>Bienvenida a Kavu</source>
        <translation>Welcome to Kavu</translation>
    </message>
    <message>
        <source>Buscando actualizaciones…</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>Hay una versión nueva de Kavu</source>
        <translation>A new version of Kavu is available</translation>
    </message>
    <message>
        <source>Kavu está al día</source>
        <translation>Kavu is up to date</translation>
    </message>
    <message>
        <source>No se pudo buscar actualizaciones</source>
        <translation>Could not check for updates</translation>
    </message>
    <message>
        <source>No se pudo instalar la actualización</source>
        <translation>Could not install the update</translation>
    </message>
    <message>
        <source>Kavu %1 está disponible. Tienes la versión %2.</source>
        <translation>Kavu %1 is available. You have version %2.</translation>
    </message>
    <message>
        <source>Descargando Kavu %1…</source>
        <translation>Downloading Kavu %1…</translation>
    </message>
    <message>
        <source>Kavu %1 se instalará en cuanto termine la grabación o el resumen en curso.</source>
        <translation>Kavu %1 will be installed as soon as the current recording or summary ends.</translation>
    </message>
    <message>
        <source>Tienes la versión más reciente (%1).</source>
        <translation>You have the latest version (%1).</translation>
    </message>
    <message>
        <source>Comprueba la conexión e inténtalo de nuevo más tarde.</source>
        <translation>Check your connection and try again later.</translation>
    </message>
    <message>
        <source>Kavu sigue en la versión %1. Inténtalo de nuevo más tarde.</source>
        <translation>Kavu is still on version %1. Try again later.</translation>
    </message>
    <message>
        <source>Más tarde</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Instalar y reiniciar</source>
        <translation>Install and Relaunch</translation>
    </message>
    <message>
        <source>Aceptar</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Actualizar Kavu</source>
        <translation>Update Kavu</translation>
    </message>
    <message>
        <source>Falta el modelo de transcripción</source>
        <translation>The transcription model is missing</translation>
    </message>
    <message>
        <source>No encontramos los ajustes de sonido de tu escritorio (Ajustes de GNOME o de Plasma, pavucontrol o pwvucontrol). Instala uno de ellos, o revisa en el control de volumen del panel que el micrófono esté activo y que la salida no esté silenciada.</source>
        <translation>We couldn't find your desktop's sound settings (GNOME or Plasma Settings, pavucontrol or pwvucontrol). Install one of them, or check in the panel's volume control that the microphone is on and the output is not muted.</translation>
    </message>
    <message>
        <source>No encontramos los ajustes de notificaciones de tu escritorio. Revisa que haya un servicio de notificaciones en marcha (el de tu escritorio, o uno como dunst o mako) y que no tenga silenciado a Kavu.</source>
        <translation>We couldn't find your desktop's notification settings. Check that a notification service is running (your desktop's own, or one such as dunst or mako) and that it has not muted Kavu.</translation>
    </message>
</context>
</TS>
