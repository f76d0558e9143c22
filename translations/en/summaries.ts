<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Automático (modelo local)</source>
        <translation>Automatic (local model)</translation>
    </message>
    <message>
        <source>Automático · estándar en reuniones cortas o de 2 personas, máxima calidad en largas o de 3+</source>
        <translation>Automatic · standard for short or two-person meetings, top quality for long ones or 3+ people</translation>
    </message>
    <message>
        <source>Automático · según la reunión</source>
        <translation>Automatic · depends on the meeting</translation>
    </message>
    <message>
        <source>El modelo del sistema no está disponible en Linux.</source>
        <translation>The system's own model is not available on Linux.</translation>
    </message>
    <message>
        <source>El resumen llegó vacío. Intenta de nuevo.</source>
        <translation>The summary came back empty. Try again.</translation>
    </message>
    <message>
        <source>En la nube (recomendado)</source>
        <translation>In the cloud (recommended)</translation>
    </message>
    <message>
        <source>Estándar · mitad de precio (US$2 / US$10 por millón de tokens)</source>
        <translation>Standard · half the price (US$2 / US$10 per million tokens)</translation>
    </message>
    <message>
        <source>Estándar · más rápido</source>
        <translation>Standard · faster</translation>
    </message>
    <message>
        <source>Falta la API key. Agrégala en Ajustes › Avanzado.</source>
        <translation>The API key is missing. Add it in Settings › Advanced.</translation>
    </message>
    <message>
        <source>La API key no es válida.</source>
        <translation>The API key is not valid.</translation>
    </message>
    <message>
        <source>La API key no tiene permiso para usar %1.</source>
        <translation>The API key is not allowed to use %1.</translation>
    </message>
    <message>
        <source>Los resúmenes en la nube no están disponibles en este momento. Intenta más tarde.</source>
        <translation>Cloud summaries are not available right now. Try again later.</translation>
    </message>
    <message>
        <source>Modelo del sistema</source>
        <translation>System model</translation>
    </message>
    <message>
        <source>Modelo local · %1</source>
        <translation>Local model · %1</translation>
    </message>
    <message>
        <source>Máxima calidad (US$4 / US$20 por millón de tokens)</source>
        <translation>Top quality (US$4 / US$20 per million tokens)</translation>
    </message>
    <message>
        <source>Máxima calidad</source>
        <translation>Top quality</translation>
    </message>
    <message>
        <source>No se pudo resumir esta transcripción. Intenta de nuevo más tarde.</source>
        <translation>This transcript could not be summarised. Try again later.</translation>
    </message>
    <message>
        <source>Para tener resúmenes en la nube, crea tu cuenta gratis en Ajustes › Cuenta.</source>
        <translation>To get cloud summaries, create your free account in Settings › Account.</translation>
    </message>
    <message>
        <source>Respuesta inesperada del servicio de resúmenes.</source>
        <translation>Unexpected reply from the summary service.</translation>
    </message>
    <message>
        <source>Servicio de resúmenes: %1</source>
        <translation>Summary service: %1</translation>
    </message>
    <message>
        <source>Tu sesión de Kavu terminó. Vuelve a iniciar sesión en Ajustes › Cuenta.</source>
        <translation>Your Kavu session ended. Sign in again in Settings › Account.</translation>
    </message>
    <message>
        <source>Sin responsable</source>
        <translation>Unassigned</translation>
    </message>
    <message>
        <source>El fragmento es demasiado largo para el modelo local.</source>
        <translation>The passage is too long for the local model.</translation>
    </message>
    <message>
        <source>El modelo local no tiene una plantilla de chat compatible.</source>
        <translation>The local model has no compatible chat template.</translation>
    </message>
    <message>
        <source>El modelo local no tiene vocabulario.</source>
        <translation>The local model has no vocabulary.</translation>
    </message>
    <message>
        <source>No se conoce la huella SHA-256 del modelo local, así que no se puede descargar de forma segura.</source>
        <translation>The SHA-256 digest of the local model is not known, so it cannot be downloaded safely.</translation>
    </message>
    <message>
        <source>No se pudo cargar el modelo local %1.</source>
        <translation>Could not load the local model %1.</translation>
    </message>
    <message>
        <source>No se pudo crear el contexto del modelo local.</source>
        <translation>Could not create the local model's context.</translation>
    </message>
    <message>
        <source>llama.cpp no pudo procesar el texto (%1).</source>
        <translation>llama.cpp could not process the text (%1).</translation>
    </message>
    <message>
        <source>Notas tomadas con Kavu · %1</source>
        <translation>Notes taken with Kavu · %1</translation>
    </message>
    <message>
        <source>La transcripción está vacía.</source>
        <translation>The transcript is empty.</translation>
    </message>
    <message>
        <source>Escribiendo el resumen…</source>
        <translation>Writing the summary…</translation>
    </message>
    <message>
        <source>Descargando modelo local: %1 %</source>
        <translation>Downloading the local model: %1 %</translation>
    </message>
    <message>
        <source>Cargando modelo local…</source>
        <translation>Loading the local model…</translation>
    </message>
    <message>
        <source>Identificando el tipo de reunión…</source>
        <translation>Identifying the meeting type…</translation>
    </message>
    <message>
        <source>Resumiendo parte %1 de %2…</source>
        <translation>Summarizing part %1 of %2…</translation>
    </message>
    <message>
        <source>Revisando que no falte ningún compromiso…</source>
        <translation>Checking that no commitment is missing…</translation>
    </message>
    <message>
        <source>Verificando decisiones y tareas…</source>
        <translation>Verifying decisions and action items…</translation>
    </message>
</context>
</TS>
