<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>No hay conexión a internet o no se encuentra el servidor.</source>
        <translation>No internet connection, or the server cannot be found.</translation>
    </message>
    <message>
        <source>El servidor rechazó la conexión.</source>
        <translation>The server refused the connection.</translation>
    </message>
    <message>
        <source>El servidor tardó demasiado en responder.</source>
        <translation>The server took too long to answer.</translation>
    </message>
    <message>
        <source>Se cortó la conexión con el servidor.</source>
        <translation>The connection to the server was cut.</translation>
    </message>
    <message>
        <source>No se pudo establecer una conexión segura con el servidor.</source>
        <translation>Could not make a secure connection to the server.</translation>
    </message>
    <message>
        <source>No se pudo conectar a través del proxy.</source>
        <translation>Could not connect through the proxy.</translation>
    </message>
    <message>
        <source>No se pudo conectar con el servidor.</source>
        <translation>Could not reach the server.</translation>
    </message>
    <message>
        <source>No queda espacio en el disco.</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>El disco es de solo lectura.</source>
        <translation>The disk is read-only.</translation>
    </message>
    <message>
        <source>El archivo está dañado.</source>
        <translation>The file is damaged.</translation>
    </message>
    <message>
        <source>No hay permiso para usar el archivo o la carpeta.</source>
        <translation>No permission to use the file or folder.</translation>
    </message>
    <message>
        <source>No se pudo leer o escribir el archivo.</source>
        <translation>The file could not be read or written.</translation>
    </message>
    <message>
        <source>Ocurrió un error inesperado.</source>
        <translation>An unexpected error occurred.</translation>
    </message>
    <message>
        <source>no es un archivo regular</source>
        <translation>not a regular file</translation>
    </message>
</context>
</TS>
