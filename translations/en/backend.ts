<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>No se pudo guardar en el anillo de claves (%1).</source>
        <translation>Could not save to the keyring (%1).</translation>
    </message>
    <message>
        <source>Tu sesión de Kavu terminó. Vuelve a iniciar sesión en Ajustes › Cuenta.</source>
        <translation>Your Kavu session ended. Sign in again in Settings › Account.</translation>
    </message>
    <message>
        <source>No se pudo iniciar sesión. Revisa tu conexión e intenta de nuevo.</source>
        <translation>Could not sign in. Check your connection and try again.</translation>
    </message>
    <message>
        <source>No se pudo iniciar sesión. Intenta de nuevo.</source>
        <translation>Could not sign in. Try again.</translation>
    </message>
    <message>
        <source>No se pudo abrir el inicio de sesión.</source>
        <translation>Could not open the sign-in.</translation>
    </message>
    <message>
        <source>No se completó el inicio de sesión.</source>
        <translation>The sign-in was not completed.</translation>
    </message>
    <message>
        <source>%1 no completó el inicio de sesión.</source>
        <translation>%1 did not complete the sign-in.</translation>
    </message>
    <message>
        <source>Escribe un correo válido.</source>
        <translation>Enter a valid email address.</translation>
    </message>
    <message>
        <source>Ya te mandamos varios códigos. Espera unos minutos y vuelve a intentarlo.</source>
        <translation>We already sent you several codes. Wait a few minutes and try again.</translation>
    </message>
    <message>
        <source>No se pudo enviar el código. Intenta de nuevo en un momento.</source>
        <translation>Could not send the code. Try again in a moment.</translation>
    </message>
    <message>
        <source>Escribe el código de 6 dígitos del correo.</source>
        <translation>Enter the 6-digit code from the email.</translation>
    </message>
    <message>
        <source>El código no es correcto o ya venció. Pide uno nuevo.</source>
        <translation>The code is wrong or has expired. Ask for a new one.</translation>
    </message>
</context>
</TS>
