<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Cuéntale a Kavu quién eres</source>
        <translation>Tell Kavu who you are</translation>
    </message>
    <message>
        <source>Así Kavu sabe qué tareas te tocan a ti y qué te importa en cada resumen.</source>
        <translation>So Kavu knows which tasks are yours and what matters to you in each summary.</translation>
    </message>
    <message>
        <source>Tu nombre</source>
        <translation>Your name</translation>
    </message>
    <message>
        <source>Tu rol (opcional)</source>
        <translation>Your role (optional)</translation>
    </message>
    <message>
        <source>Escribe el tuyo, p. ej. Abogada corporativa</source>
        <translation>Type yours, e.g. Corporate lawyer</translation>
    </message>
    <message>
        <source>¿Cómo es tu día a día? (opcional)</source>
        <translation>What does your day look like? (optional)</translation>
    </message>
    <message>
        <source>Se guarda en tu computadora. Si usas resúmenes en la nube, también se envía para personalizarlos.</source>
        <translation>Saved on your computer. If you use cloud summaries, it is also sent to tailor them.</translation>
    </message>
    <message>
        <source>activado</source>
        <translation>on</translation>
    </message>
    <message>
        <source>desactivado</source>
        <translation>off</translation>
    </message>
    <message>
        <source>Resúmenes en la nube</source>
        <translation>Cloud summaries</translation>
    </message>
    <message>
        <source>Kavu escribe tus resúmenes en la nube con el texto de la reunión y tu contexto; el audio nunca sale de tu computadora.</source>
        <translation>Kavu writes your summaries in the cloud from the meeting's text and your context; the audio never leaves your computer.</translation>
    </message>
    <message>
        <source>Tu API key</source>
        <translation>Your API key</translation>
    </message>
    <message>
        <source>Guardada en tu anillo de claves</source>
        <translation>Saved in your keyring</translation>
    </message>
    <message>
        <source>Usar otra key</source>
        <translation>Use another key</translation>
    </message>
    <message>
        <source>Probando…</source>
        <translation>Testing…</translation>
    </message>
    <message>
        <source>Guardar y probar</source>
        <translation>Save and test</translation>
    </message>
    <message>
        <source>Obtener una API key</source>
        <translation>Get an API key</translation>
    </message>
    <message>
        <source>Resúmenes más completos y precisos</source>
        <translation>Fuller, more accurate summaries</translation>
    </message>
    <message>
        <source>Escritos en la nube, con las decisiones y las tareas de cada quien.</source>
        <translation>Written in the cloud, with the decisions and everyone's tasks.</translation>
    </message>
    <message>
        <source>Seguimiento listo para enviar</source>
        <translation>Follow-up ready to send</translation>
    </message>
    <message>
        <source>Un correo o mensaje con lo acordado, en el idioma de la reunión.</source>
        <translation>An email or message with what was agreed, in the meeting's language.</translation>
    </message>
    <message>
        <source>Pregúntale a todas tus reuniones</source>
        <translation>Ask all your meetings</translation>
    </message>
    <message>
        <source>«¿Cuándo decidimos el precio?», con enlace a cuándo y dónde se dijo.</source>
        <translation>“When did we decide the price?”, with a link to when and where it was said.</translation>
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
        <source>Para resumir se envía el texto de la reunión y tu contexto. El audio nunca sale de tu computadora.</source>
        <translation>To summarise, the meeting's text and your context are sent. The audio never leaves your computer.</translation>
    </message>
    <message>
        <source>Sin cuenta, Kavu hace los resúmenes en tu computadora. Puedes crearla después en Ajustes.</source>
        <translation>Without an account, Kavu writes summaries on your computer. You can create one later in Settings.</translation>
    </message>
    <message>
        <source>Listo</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Kavu vive en la bandeja del sistema. Mientras graba, el ícono se rellena.</source>
        <translation>Kavu lives in the system tray. While it records, the icon fills in.</translation>
    </message>
    <message>
        <source>Este escritorio no muestra una bandeja del sistema: Kavu vive en su ventana, que se abre al terminar, y en el menú de aplicaciones.</source>
        <translation>This desktop shows no system tray: Kavu lives in its window, which opens when you finish, and in the applications menu.</translation>
    </message>
    <message>
        <source>Falta el audio del sistema: Kavu no oyó el sonido de prueba, así que solo grabará tu voz, no a los demás. Revisa que la salida no esté silenciada y pulsa Verificar.</source>
        <translation>System audio is missing: Kavu didn't hear the test sound, so it will only record your voice, not the others. Make sure the output isn't muted and press Check.</translation>
    </message>
    <message>
        <source>Falta el audio del sistema: aún no se comprobó que Kavu oiga la salida de sonido, así que quizá solo grabe tu voz. Pulsa Verificar.</source>
        <translation>System audio is missing: it hasn't been checked yet that Kavu hears the sound output, so it may only record your voice. Press Check.</translation>
    </message>
    <message>
        <source>Abrir Configuración</source>
        <translation>Open Settings</translation>
    </message>
    <message>
        <source>Verificar</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>No hay ningún micrófono: sin él Kavu no oye tu voz.</source>
        <translation>There is no microphone: without one Kavu can't hear your voice.</translation>
    </message>
    <message>
        <source>No se pudo descargar lo necesario para transcribir.</source>
        <translation>Couldn't download what transcription needs.</translation>
    </message>
    <message>
        <source>Reintentar</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Pruébalo ahora</source>
        <translation>Try it now</translation>
    </message>
    <message>
        <source>Habla 30 segundos como en una reunión, por ejemplo: «Marta, ¿me mandas el reporte el viernes?». Kavu se detiene sola y te muestra el resumen con la tarea.</source>
        <translation>Talk for 30 seconds as in a meeting, for example: “Marta, can you send me the report on Friday?”. Kavu stops by itself and shows you the summary with the task.</translation>
    </message>
    <message>
        <source>Hacer una grabación de prueba</source>
        <translation>Make a test recording</translation>
    </message>
    <message>
        <source>No hay ningún micrófono disponible.</source>
        <translation>No microphone is available.</translation>
    </message>
    <message>
        <source>Terminar sin probar</source>
        <translation>Finish without testing</translation>
    </message>
    <message>
        <source>Descargando lo necesario para transcribir en tu computadora. Puedes continuar mientras se descarga.</source>
        <translation>Downloading what transcription needs on your computer. You can go on while it downloads.</translation>
    </message>
    <message>
        <source>Atrás</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Omitir por ahora</source>
        <translation>Skip for now</translation>
    </message>
    <message>
        <source>Sin estos permisos Kavu no puede grabar. Puedes darlos después en Ajustes.</source>
        <translation>Without these permissions Kavu can't record. You can grant them later in Settings.</translation>
    </message>
    <message>
        <source>Opcional</source>
        <translation>Optional</translation>
    </message>
    <message>
        <source>Para grabar tus reuniones</source>
        <translation>To record your meetings</translation>
    </message>
    <message>
        <source>Kavu necesita oír tu voz y la de los demás.</source>
        <translation>Kavu needs to hear your voice and everyone else's.</translation>
    </message>
    <message>
        <source>Micrófono</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>Para transcribir tu voz</source>
        <translation>To transcribe your voice</translation>
    </message>
    <message>
        <source>Para transcribir tu voz. No hay ningún micrófono disponible.</source>
        <translation>To transcribe your voice. No microphone is available.</translation>
    </message>
    <message>
        <source>Audio del sistema</source>
        <translation>System audio</translation>
    </message>
    <message>
        <source>Para oír a los demás participantes</source>
        <translation>To hear the other participants</translation>
    </message>
    <message>
        <source>Permitir</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>Kavu no oyó el sonido de prueba. En la configuración de sonido, revisa que la salida no esté silenciada y pulsa Verificar.</source>
        <translation>Kavu didn't hear the test sound. In the sound settings, make sure the output isn't muted and press Check.</translation>
    </message>
    <message>
        <source>Notificaciones</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Te avisa cuando graba y antes de tus reuniones</source>
        <translation>Tells you when it records and before your meetings</translation>
    </message>
    <message>
        <source>Calendario</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Cada reunión toma el nombre de su evento y sabe quién fue invitado</source>
        <translation>Each meeting takes its event's name and knows who was invited</translation>
    </message>
    <message>
        <source>Grabar automáticamente</source>
        <translation>Record automatically</translation>
    </message>
    <message>
        <source>Cuando entras a Zoom, Meet, Teams, Slack, Webex o Discord</source>
        <translation>When you join Zoom, Meet, Teams, Slack, Webex or Discord</translation>
    </message>
    <message>
        <source>Avisa siempre a los participantes que vas a grabar.</source>
        <translation>Always tell participants you are going to record.</translation>
    </message>
    <message>
        <source>Cambia el idioma cuando termine la grabación o el procesamiento.</source>
        <translation>Change the language once the recording or processing ends.</translation>
    </message>
    <message>
        <source>Tu llamada termina.</source>
        <translation>Your call ends.</translation>
    </message>
    <message>
        <source>Tus pendientes no.</source>
        <translation>Your to-dos don't.</translation>
    </message>
    <message>
        <source>Te damos la bienvenida a Kavu.</source>
        <translation>Welcome to Kavu.</translation>
    </message>
    <message>
        <source>Sin bots en la llamada</source>
        <translation>No bots in the call</translation>
    </message>
    <message>
        <source>Graba desde tu computadora, sin agregar un asistente a la llamada.</source>
        <translation>Records from your computer, without adding an assistant to the call.</translation>
    </message>
    <message>
        <source>El audio nunca sale de tu computadora</source>
        <translation>The audio never leaves your computer</translation>
    </message>
    <message>
        <source>Se transcribe aquí mismo. Solo el texto se usa para escribir tu resumen.</source>
        <translation>It's transcribed right here. Only the text is used to write your summary.</translation>
    </message>
    <message>
        <source>Resumen, decisiones y tareas</source>
        <translation>Summary, decisions and tasks</translation>
    </message>
    <message>
        <source>Al terminar, Kavu prepara el resumen y reúne tus tareas en Pendientes.</source>
        <translation>When it ends, Kavu prepares the summary and gathers your tasks in To-dos.</translation>
    </message>
    <message>
        <source>Lidero un equipo de 6 desarrolladores para un cliente en EE. UU. Tengo 1:1 semanales y negociaciones de contrato.</source>
        <translation>I lead a team of 6 developers for a client in the US. I have weekly 1:1s and contract negotiations.</translation>
    </message>
    <message>
        <source>Líder de equipo</source>
        <translation>Team lead</translation>
    </message>
    <message>
        <source>Lidero un equipo de 6 personas. Tengo 1:1 semanales y una junta de seguimiento los lunes.</source>
        <translation>I lead a team of 6 people. I have weekly 1:1s and a follow-up meeting on Mondays.</translation>
    </message>
    <message>
        <source>Ingeniería</source>
        <translation>Engineering</translation>
    </message>
    <message>
        <source>Desarrollo el backend de una app de pagos. Tengo dailies, revisiones de diseño técnico y sprints de 2 semanas.</source>
        <translation>I build the backend of a payments app. I have dailies, technical design reviews and 2-week sprints.</translation>
    </message>
    <message>
        <source>Producto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Defino el roadmap de una app móvil. Hablo con clientes, priorizo con ingeniería y presento avances a dirección.</source>
        <translation>I set the roadmap of a mobile app. I talk to customers, prioritise with engineering and present progress to leadership.</translation>
    </message>
    <message>
        <source>Diseño</source>
        <translation>Design</translation>
    </message>
    <message>
        <source>Diseño la experiencia de un e-commerce. Tengo críticas de diseño, pruebas con usuarios y juntas con producto.</source>
        <translation>I design the experience of an online shop. I have design critiques, user tests and meetings with product.</translation>
    </message>
    <message>
        <source>Marketing</source>
        <translation>Marketing</translation>
    </message>
    <message>
        <source>Llevo el marketing de una marca de consumo. Tengo juntas con agencias, reviso campañas y presupuestos cada semana.</source>
        <translation>I run marketing for a consumer brand. I meet agencies and review campaigns and budgets every week.</translation>
    </message>
    <message>
        <source>Ventas</source>
        <translation>Sales</translation>
    </message>
    <message>
        <source>Vendo software a empresas medianas. Hago demos, negocio contratos y doy seguimiento a prospectos.</source>
        <translation>I sell software to mid-sized companies. I give demos, negotiate contracts and follow up with prospects.</translation>
    </message>
    <message>
        <source>Atención a clientes</source>
        <translation>Customer success</translation>
    </message>
    <message>
        <source>Atiendo cuentas grandes. Tengo llamadas de seguimiento, escalo problemas y reviso renovaciones.</source>
        <translation>I look after large accounts. I have follow-up calls, escalate problems and review renewals.</translation>
    </message>
    <message>
        <source>Operaciones</source>
        <translation>Operations</translation>
    </message>
    <message>
        <source>Coordino operaciones y proveedores. Tengo juntas de logística, reviso indicadores y doy seguimiento a pendientes.</source>
        <translation>I coordinate operations and suppliers. I have logistics meetings, review metrics and follow up on open items.</translation>
    </message>
    <message>
        <source>Recursos humanos</source>
        <translation>Human resources</translation>
    </message>
    <message>
        <source>Llevo reclutamiento y desarrollo del equipo. Hago entrevistas, 1:1 y evaluaciones de desempeño.</source>
        <translation>I run hiring and team development. I do interviews, 1:1s and performance reviews.</translation>
    </message>
    <message>
        <source>Consultoría</source>
        <translation>Consulting</translation>
    </message>
    <message>
        <source>Asesoro a varios clientes a la vez. Tengo juntas de avance, talleres y entregas con fechas.</source>
        <translation>I advise several clients at once. I have progress meetings, workshops and dated deliveries.</translation>
    </message>
    <message>
        <source>Fundador/a</source>
        <translation>Founder</translation>
    </message>
    <message>
        <source>Dirijo una startup de 12 personas. Hablo con inversionistas, clientes y con cada área del equipo.</source>
        <translation>I run a 12-person startup. I talk to investors, customers and every part of the team.</translation>
    </message>
    <message>
        <source>Tu cuenta está lista</source>
        <translation>Your account is ready</translation>
    </message>
    <message>
        <source>Tus resúmenes se escriben en la nube con tu cuenta.</source>
        <translation>Your summaries are written in the cloud with your account.</translation>
    </message>
    <message>
        <source>Revisa tu correo</source>
        <translation>Check your email</translation>
    </message>
    <message>
        <source>Escribe el código de 6 dígitos que te mandamos.</source>
        <translation>Enter the 6-digit code we sent you.</translation>
    </message>
    <message>
        <source>Crea tu cuenta gratis</source>
        <translation>Create your free account</translation>
    </message>
    <message>
        <source>Con tu cuenta, Kavu escribe tus resúmenes en la nube.</source>
        <translation>With your account, Kavu writes your summaries in the cloud.</translation>
    </message>
    <message>
        <source>Pega tu API key primero.</source>
        <translation>Paste your API key first.</translation>
    </message>
    <message>
        <source>Conectado.</source>
        <translation>Connected.</translation>
    </message>
    <message>
        <source>Tu configuración está guardada</source>
        <translation>Your setup is saved</translation>
    </message>
    <message>
        <source>Casi listo</source>
        <translation>Almost ready</translation>
    </message>
    <message>
        <source>Todo listo</source>
        <translation>All set</translation>
    </message>
    <message>
        <source>Todo listo, %1</source>
        <translation>All set, %1</translation>
    </message>
    <message>
        <source>Preparando la transcripción en tu computadora. Puedes probar cuando termine.</source>
        <translation>Preparing transcription on your computer. You can test once it finishes.</translation>
    </message>
    <message>
        <source>Grabación automática</source>
        <translation>Automatic recording</translation>
    </message>
    <message>
        <source>Abrir Kavu al iniciar sesión</source>
        <translation>Open Kavu at login</translation>
    </message>
    <message>
        <source>Empezar</source>
        <translation>Get started</translation>
    </message>
    <message>
        <source>Continuar</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Continuar sin cuenta</source>
        <translation>Continue without an account</translation>
    </message>
    <message>
        <source>Continuar sin API key</source>
        <translation>Continue without an API key</translation>
    </message>
    <message>
        <source>Preparando la transcripción</source>
        <translation>Preparing transcription</translation>
    </message>
    <message>
        <source>Carpeta de calendarios</source>
        <translation>Calendar folder</translation>
    </message>
    <message>
        <source>Listo: Kavu ya puede grabar tus reuniones.</source>
        <translation>Done: Kavu can now record your meetings.</translation>
    </message>
    <message>
        <source>Falta 1 permiso para que Kavu pueda grabar.</source>
        <translation>1 permission is missing for Kavu to record.</translation>
    </message>
    <message>
        <source>Pulsa Permitir en los 2 primeros para que Kavu pueda grabar.</source>
        <translation>Press Allow on the first 2 so Kavu can record.</translation>
    </message>
</context>
</TS>
