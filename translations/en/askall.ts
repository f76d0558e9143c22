<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>Pregunta a todas tus reuniones</source>
        <translation>Ask all your meetings</translation>
    </message>
    <message>
        <source>Borrar chat</source>
        <translation>Clear chat</translation>
    </message>
    <message>
        <source>Borrar esta conversación</source>
        <translation>Clear this conversation</translation>
    </message>
    <message>
        <source>Kavu busca en tu computadora las reuniones que sirven y solo envía esas (su resumen y fragmentos) para responder.</source>
        <translation>Kavu searches your computer for the meetings that help and sends only those (their summary and excerpts) to answer.</translation>
    </message>
    <message>
        <source>Pregunta lo que quieras sobre todas tus reuniones.</source>
        <translation>Ask anything about all your meetings.</translation>
    </message>
    <message>
        <source>Buscando en tus reuniones…</source>
        <translation>Searching your meetings…</translation>
    </message>
    <message>
        <source>Inicia sesión para preguntarle a tus reuniones.</source>
        <translation>Sign in to ask your meetings.</translation>
    </message>
    <message>
        <source>Pregunta sobre tus reuniones…</source>
        <translation>Ask about your meetings…</translation>
    </message>
    <message>
        <source>Enviar pregunta</source>
        <translation>Send question</translation>
    </message>
    <message>
        <source>Enviar pregunta (Ctrl+Intro)</source>
        <translation>Send question (Ctrl+Enter)</translation>
    </message>
    <message>
        <source>¿Borrar esta conversación?</source>
        <translation>Clear this conversation?</translation>
    </message>
    <message>
        <source>Las reuniones y sus resúmenes no se borran.</source>
        <translation>Your meetings and their summaries are not deleted.</translation>
    </message>
    <message>
        <source>Preguntar usa un modelo en la nube y Kavu no tiene acceso a ninguno. Agrega tu clave en Ajustes › Avanzado › Resúmenes en la nube.</source>
        <translation>Ask uses a cloud model and Kavu has no access to one. Add your key in Settings › Advanced › Cloud summaries.</translation>
    </message>
    <message>
        <source>Abrir Ajustes</source>
        <translation>Open Settings</translation>
    </message>
</context>
</TS>
