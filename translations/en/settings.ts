<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Cuenta</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Sesión iniciada</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <source>Cerrar sesión</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>Tus resúmenes se escriben en la nube. Para eso se envía el texto de la reunión y el contexto que agregaste (tu nombre, tu rol, tu día a día y el evento del calendario). El audio nunca sale de tu computadora, y Kavu no guarda ese texto en sus servidores.</source>
        <translation>Your summaries are written in the cloud. For that, the meeting text and the context you added (your name, your role, your day to day and the calendar event) are sent. The audio never leaves your computer, and Kavu does not keep that text on its servers.</translation>
    </message>
    <message>
        <source>Transcripción (en tu computadora)</source>
        <translation>Transcription (on your computer)</translation>
    </message>
    <message>
        <source>Transcribir durante la reunión</source>
        <translation>Transcribe during the meeting</translation>
    </message>
    <message>
        <source>Usa whisper en fragmentos cortos mientras grabas, así al terminar solo falta el resumen. Si no puede (idioma no disponible o un error), Kavu transcribe la reunión completa al final. “Procesar de nuevo” siempre transcribe todo el audio, la opción más precisa.</source>
        <translation>Uses whisper on short pieces while you record, so only the summary is left when you finish. If it can't (language not available or an error), Kavu transcribes the whole meeting at the end. “Process again” always transcribes all the audio, the most accurate option.</translation>
    </message>
    <message>
        <source>Modelo de whisper</source>
        <translation>Whisper model</translation>
    </message>
    <message>
        <source>El modelo se descarga la primera vez que se transcribe. El audio nunca sale de tu computadora.</source>
        <translation>The model is downloaded the first time something is transcribed. The audio never leaves your computer.</translation>
    </message>
    <message>
        <source>Motor</source>
        <translation>Engine</translation>
    </message>
    <message>
        <source>Modelo local: descargado</source>
        <translation>Local model: downloaded</translation>
    </message>
    <message>
        <source>Modelo local: se descarga (2.5 GB) la primera vez que se use</source>
        <translation>Local model: downloaded (2.5 GB) the first time it is used</translation>
    </message>
    <message>
        <source>Resúmenes en la nube</source>
        <translation>Cloud summaries</translation>
    </message>
    <message>
        <source>Modelo</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Costos</source>
        <translation>Costs</translation>
    </message>
    <message>
        <source>Mostrar el costo de cada reunión</source>
        <translation>Show the cost of each meeting</translation>
    </message>
    <message>
        <source>Muestra cuánto costó el resumen de cada reunión y el chat.</source>
        <translation>Shows how much each meeting's summary and the chat cost.</translation>
    </message>
    <message>
        <source>Datos</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Abrir carpeta de Kavu</source>
        <translation>Open Kavu folder</translation>
    </message>
    <message>
        <source>Idioma</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Idioma de la app</source>
        <translation>App language</translation>
    </message>
    <message>
        <source>Idioma de tus reuniones</source>
        <translation>Language of your meetings</translation>
    </message>
    <message>
        <source>Kavu tiene que reiniciarse para cambiar de idioma.</source>
        <translation>Kavu has to restart to change language.</translation>
    </message>
    <message>
        <source>Disponible al terminar la grabación</source>
        <translation>Available when the recording ends</translation>
    </message>
    <message>
        <source>Reiniciar ahora</source>
        <translation>Restart now</translation>
    </message>
    <message>
        <source>Inicio</source>
        <translation>Startup</translation>
    </message>
    <message>
        <source>Abrir Kavu al iniciar sesión</source>
        <translation>Open Kavu at login</translation>
    </message>
    <message>
        <source>Ayuda</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Buscar actualizaciones</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>Volver a ver la bienvenida</source>
        <translation>See the welcome again</translation>
    </message>
    <message>
        <source>Enviar estadísticas de uso y errores</source>
        <translation>Send usage statistics and errors</translation>
    </message>
    <message>
        <source>Cuántas reuniones grabas, qué funciones usas y los errores que ocurren. Nunca incluyen el contenido de tus reuniones.</source>
        <translation>How many meetings you record, which features you use and the errors that happen. They never include the content of your meetings.</translation>
    </message>
    <message>
        <source>Términos de uso</source>
        <translation>Terms of use</translation>
    </message>
    <message>
        <source>Aviso de privacidad</source>
        <translation>Privacy notice</translation>
    </message>
    <message>
        <source>Tu API key</source>
        <translation>Your API key</translation>
    </message>
    <message>
        <source>Guardar en el anillo de claves</source>
        <translation>Save in the keyring</translation>
    </message>
    <message>
        <source>Guardada en el anillo de claves</source>
        <translation>Saved in the keyring</translation>
    </message>
    <message>
        <source>Probando…</source>
        <translation>Testing…</translation>
    </message>
    <message>
        <source>Probar conexión</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>Borrar key</source>
        <translation>Delete key</translation>
    </message>
    <message>
        <source>Con los resúmenes en la nube, el texto de la reunión y tu contexto (nunca el audio) se envían para escribir el resumen y se cobra a la cuenta de la API key. “Automático” nunca usa la nube; tienes que elegirla arriba.</source>
        <translation>With cloud summaries, the meeting text and your context (never the audio) are sent to write the summary, and the API key's account is charged. “Automatic” never uses the cloud; you have to choose it above.</translation>
    </message>
    <message>
        <source>Permisos</source>
        <translation>Permissions</translation>
    </message>
    <message>
        <source>Micrófono</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>Audio del sistema</source>
        <translation>System audio</translation>
    </message>
    <message>
        <source>Revisar</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Notificaciones</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Calendario</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Grabación</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>Kavu empieza a grabar cuando entras a una llamada de Zoom, Meet, Teams, Slack, Webex o Discord, y se detiene cuando termina. Avisa siempre a los participantes: en muchos lugares grabar sin su consentimiento es ilegal.</source>
        <translation>Kavu starts recording when you join a Zoom, Meet, Teams, Slack, Webex or Discord call, and stops when it ends. Always tell the participants: in many places recording without their consent is illegal.</translation>
    </message>
    <message>
        <source>Guardar el audio de las reuniones</source>
        <translation>Keep meeting audio</translation>
    </message>
    <message>
        <source>La transcripción, el resumen y las tareas se quedan siempre. Sin el audio no se puede usar «Procesar de nuevo». Una hora de reunión ocupa unos 220 MB.</source>
        <translation>The transcript, the summary and the to-dos always stay. Without the audio, “Process again” can't be used. An hour of meeting takes about 220 MB.</translation>
    </message>
    <message>
        <source>La transcripción, el resumen y las tareas se quedan. No se puede deshacer.</source>
        <translation>The transcript, the summary and the to-dos stay. This can't be undone.</translation>
    </message>
    <message>
        <source>Borrar audio</source>
        <translation>Delete audio</translation>
    </message>
    <message>
        <source>Usar mi calendario</source>
        <translation>Use my calendar</translation>
    </message>
    <message>
        <source>Carpeta de calendarios</source>
        <translation>Calendar folder</translation>
    </message>
    <message>
        <source>Ninguna</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Elegir…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>Tu correo en las invitaciones</source>
        <translation>Your e-mail in invitations</translation>
    </message>
    <message>
        <source>tu@correo.com</source>
        <translation>you@example.com</translation>
    </message>
    <message>
        <source>Kavu necesita permiso para ver tu calendario.</source>
        <translation>Kavu needs permission to see your calendar.</translation>
    </message>
    <message>
        <source>Dar permiso</source>
        <translation>Give permission</translation>
    </message>
    <message>
        <source>Avisarme antes de mis reuniones</source>
        <translation>Remind me before my meetings</translation>
    </message>
    <message>
        <source>Las notificaciones de Kavu están apagadas en el escritorio: estos avisos no se verán.</source>
        <translation>Kavu's notifications are off on the desktop: these reminders won't show.</translation>
    </message>
    <message>
        <source>¿No te llegan? Prueba uno: si no aparece, revisa las notificaciones de Kavu en la configuración del escritorio.</source>
        <translation>Not getting them? Try one: if it doesn't show, check Kavu's notifications in the desktop's settings.</translation>
    </message>
    <message>
        <source>Probar aviso</source>
        <translation>Test reminder</translation>
    </message>
    <message>
        <source>Cuánto antes</source>
        <translation>How early</translation>
    </message>
    <message>
        <source>Activa el calendario para recibir avisos antes de tus reuniones.</source>
        <translation>Turn on the calendar to get reminders before your meetings.</translation>
    </message>
    <message>
        <source>Cada reunión toma el nombre de su evento y sabe quién fue invitado. Usa los calendarios .ics de la carpeta que elijas. Antes de una reunión que ya tuviste (mismo nombre), Kavu te avisa qué quedó pendiente la vez pasada.</source>
        <translation>Each meeting takes its event's name and knows who was invited. Uses the .ics calendars in the folder you choose. Before a meeting you already had (same name), Kavu tells you what was left open last time.</translation>
    </message>
    <message>
        <source>Abriendo…</source>
        <translation>Opening…</translation>
    </message>
    <message>
        <source>Termina el inicio de sesión en tu navegador.</source>
        <translation>Finish signing in in your browser.</translation>
    </message>
    <message>
        <source>Continuar con Apple</source>
        <translation>Continue with Apple</translation>
    </message>
    <message>
        <source>Continuar con Google</source>
        <translation>Continue with Google</translation>
    </message>
    <message>
        <source>o con tu correo</source>
        <translation>or with your e-mail</translation>
    </message>
    <message>
        <source>Enviarme un código</source>
        <translation>Send me a code</translation>
    </message>
    <message>
        <source>Te mandamos un código a %1.</source>
        <translation>We sent a code to %1.</translation>
    </message>
    <message>
        <source>Código de 6 dígitos</source>
        <translation>6-digit code</translation>
    </message>
    <message>
        <source>Confirmando…</source>
        <translation>Confirming…</translation>
    </message>
    <message>
        <source>Confirmar</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Reenviar</source>
        <translation>Resend</translation>
    </message>
    <message>
        <source>Usar otro correo</source>
        <translation>Use another e-mail</translation>
    </message>
    <message>
        <source>Tú y tus resúmenes</source>
        <translation>You and your summaries</translation>
    </message>
    <message>
        <source>Tu nombre</source>
        <translation>Your name</translation>
    </message>
    <message>
        <source>p. ej. Irene</source>
        <translation>e.g. Irene</translation>
    </message>
    <message>
        <source>Tu rol</source>
        <translation>Your role</translation>
    </message>
    <message>
        <source>p. ej. Marketing</source>
        <translation>e.g. Marketing</translation>
    </message>
    <message>
        <source>Tu día a día</source>
        <translation>Your day to day</translation>
    </message>
    <message>
        <source>Lidero un equipo de 6 desarrolladores…</source>
        <translation>I lead a team of 6 developers…</translation>
    </message>
    <message>
        <source>¿Cómo te gustan tus resúmenes?</source>
        <translation>How do you like your summaries?</translation>
    </message>
    <message>
        <source>p. ej. más cortos, y siempre dime riesgos y fechas</source>
        <translation>e.g. shorter, and always tell me risks and dates</translation>
    </message>
    <message>
        <source>Nombres y palabras de tu trabajo</source>
        <translation>Names and words from your work</translation>
    </message>
    <message>
        <source>p. ej. Teodoro, Zapier, Cliente Norte</source>
        <translation>e.g. Theodore, Zapier, North Client</translation>
    </message>
    <message>
        <source>Kavu los escribe bien en la transcripción y el resumen. Sepáralos con comas.</source>
        <translation>Kavu spells them right in the transcript and the summary. Separate them with commas.</translation>
    </message>
    <message>
        <source>Con tu nombre Kavu sabe cuáles tareas son tuyas, y con tu rol agrega un seguimiento pensado para ti. Lo de tus resúmenes se aplica a partir de la siguiente reunión.</source>
        <translation>With your name Kavu knows which to-dos are yours, and with your role it adds a follow-up meant for you. Your summary preferences apply from the next meeting on.</translation>
    </message>
    <message>
        <source>Agregar «Notas tomadas con Kavu» al copiar el resumen o el seguimiento</source>
        <translation>Add “Notes taken with Kavu” when copying the summary or the follow-up</translation>
    </message>
    <message>
        <source>Resumen de tu semana los viernes</source>
        <translation>Your week in review on Fridays</translation>
    </message>
    <message>
        <source>El viernes a las 4 de la tarde, Kavu te avisa en qué quedaste esta semana y qué te deben los demás.</source>
        <translation>On Friday at 4 pm, Kavu tells you what you agreed to this week and what others owe you.</translation>
    </message>
    <message>
        <source>Voces</source>
        <translation>Voices</translation>
    </message>
    <message>
        <source>Cuando nombras a alguien, Kavu reconoce su voz en las siguientes reuniones: lo nombra solo si está seguro o te pregunta “¿Es Tomás?”. Se guarda solo en esta computadora, nunca se envía, y lo borras cuando quieras. Pide permiso a quienes vayas a reconocer.</source>
        <translation>When you name someone, Kavu recognizes their voice in the following meetings: it names them only when it is sure, or asks you “Is it Tomás?”. It is kept only on this computer, never sent, and you can delete it whenever you want. Ask the people you will recognize for permission.</translation>
    </message>
    <message>
        <source>Borrar</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Borrar la voz de %1</source>
        <translation>Delete %1's voice</translation>
    </message>
    <message>
        <source>Borrar todas las voces…</source>
        <translation>Delete all voices…</translation>
    </message>
    <message>
        <source>¿Borrar también las voces guardadas?</source>
        <translation>Also delete the saved voices?</translation>
    </message>
    <message>
        <source>Kavu dejará de aprender y reconocer voces. Si las conservas, volverá a usarlas al activar la opción de nuevo.</source>
        <translation>Kavu will stop learning and recognizing voices. If you keep them, it will use them again when you turn the option back on.</translation>
    </message>
    <message>
        <source>Borrar voces y desactivar</source>
        <translation>Delete voices and turn off</translation>
    </message>
    <message>
        <source>Desactivar y conservarlas</source>
        <translation>Turn off and keep them</translation>
    </message>
    <message>
        <source>¿Borrar todas las voces?</source>
        <translation>Delete all voices?</translation>
    </message>
    <message>
        <source>Se borran las voces de todas las personas y las huellas guardadas con cada reunión. Los nombres que ya pusiste en las reuniones se quedan.</source>
        <translation>The voices of all people and the voiceprints kept with each meeting are deleted. The names you already gave in meetings stay.</translation>
    </message>
    <message>
        <source>Borrar todas</source>
        <translation>Delete all</translation>
    </message>
    <message>
        <source>¿Borrar la voz de %1?</source>
        <translation>Delete %1's voice?</translation>
    </message>
    <message>
        <source>Kavu dejará de reconocer a esta persona. Su nombre se queda en las reuniones donde ya lo pusiste.</source>
        <translation>Kavu will stop recognizing this person. Their name stays in the meetings where you already gave it.</translation>
    </message>
    <message>
        <source>Al continuar aceptas los [Términos](kavu:terms) y el [Aviso de privacidad](kavu:privacy).</source>
        <translation>By continuing you accept the [Terms](kavu:terms) and the [Privacy notice](kavu:privacy).</translation>
    </message>
    <message>
        <source>Tus resúmenes se escriben en la nube con tu cuenta de Kavu. Se envía el texto de la reunión y el contexto que agregaste; el audio nunca sale de tu computadora.</source>
        <translation>Your summaries are written in the cloud with your Kavu account. The meeting text and the context you added are sent; the audio never leaves your computer.</translation>
    </message>
    <message>
        <source>Inicia sesión en la pestaña Cuenta para tener resúmenes en la nube.</source>
        <translation>Sign in on the Account tab to get cloud summaries.</translation>
    </message>
    <message>
        <source>Agrega tu API key para tener resúmenes en la nube.</source>
        <translation>Add your API key to get cloud summaries.</translation>
    </message>
    <message>
        <source>✓ Conexión correcta.</source>
        <translation>✓ Connection works.</translation>
    </message>
    <message>
        <source>Nunca (se borra al terminar el resumen)</source>
        <translation>Never (deleted when the summary is done)</translation>
    </message>
    <message>
        <source>7 días</source>
        <translation>7 days</translation>
    </message>
    <message>
        <source>30 días</source>
        <translation>30 days</translation>
    </message>
    <message>
        <source>1 año</source>
        <translation>1 year</translation>
    </message>
    <message>
        <source>Siempre</source>
        <translation>Always</translation>
    </message>
    <message>
        <source>5 minutos</source>
        <translation>5 minutes</translation>
    </message>
    <message>
        <source>10 minutos</source>
        <translation>10 minutes</translation>
    </message>
    <message>
        <source>15 minutos</source>
        <translation>15 minutes</translation>
    </message>
    <message>
        <source>Se borrará el audio de 1 reunión ya resumida</source>
        <translation>The audio of 1 already summarized meeting will be deleted</translation>
    </message>
    <message>
        <source>Se borrará el audio de %1 reuniones ya resumidas</source>
        <translation>The audio of %1 already summarized meetings will be deleted</translation>
    </message>
    <message>
        <source>1 muestra</source>
        <translation>1 sample</translation>
    </message>
    <message>
        <source>%1 muestras</source>
        <translation>%1 samples</translation>
    </message>
    <message>
        <source>última %1</source>
        <translation>last %1</translation>
    </message>
    <message>
        <source>Resúmenes</source>
        <translation>Summaries</translation>
    </message>
    <message>
        <source>Avanzado</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>Igual que el sistema</source>
        <translation>Same as the system</translation>
    </message>
    <message>
        <source>Detectar automáticamente</source>
        <translation>Detect automatically</translation>
    </message>
    <message>
        <source>Español</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>Inglés</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Portugués</source>
        <translation>Portuguese</translation>
    </message>
    <message>
        <source>Francés</source>
        <translation>French</translation>
    </message>
    <message>
        <source>Alemán</source>
        <translation>German</translation>
    </message>
    <message>
        <source>Versión </source>
        <translation>Version </translation>
    </message>
    <message>
        <source>Cuenta creada</source>
        <translation>Account created</translation>
    </message>
    <message>
        <source>Elige la carpeta de tus calendarios</source>
        <translation>Choose the folder of your calendars</translation>
    </message>
    <message>
        <source>Los ajustes no se pueden guardar: su archivo no se pudo leer. Lo que cambies aquí vale solo hasta que cierres Kavu.</source>
        <translation>The settings cannot be saved: their file could not be read. Whatever you change here lasts only until you quit Kavu.</translation>
    </message>
</context>
</TS>
