<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>Kavu</name>
    <message>
        <source>el segmento %1 de la transcripción tiene un tiempo que no es un número</source>
        <translation>transcript segment %1 has a time that is not a number</translation>
    </message>
    <message>
        <source>claudeUsage.costUSD no es un número</source>
        <translation>claudeUsage.costUSD is not a number</translation>
    </message>
    <message>
        <source>taskContexts[%1].at no es un número</source>
        <translation>taskContexts[%1].at is not a number</translation>
    </message>
    <message>
        <source>voiceMatches[%1].similarity no es un número</source>
        <translation>voiceMatches[%1].similarity is not a number</translation>
    </message>
    <message>
        <source>reunión %1: %2</source>
        <translation>meeting %1: %2</translation>
    </message>
    <message>
        <source>ocupa más de %1 MB y Kavu no podría leerla de nuevo</source>
        <translation>it takes more than %1 MB and Kavu could not read it back</translation>
    </message>
    <message>
        <source>Interrumpida al cerrar la app. Usa “Procesar de nuevo”.</source>
        <translation>Interrupted when the app closed. Use “Process again”.</translation>
    </message>
    <message>
        <source>1 reunión no se pudo leer. Sigue en la carpeta de Kavu.</source>
        <translation>1 meeting could not be read. It is still in the Kavu folder.</translation>
    </message>
    <message>
        <source>%1 reuniones no se pudieron leer. Siguen en la carpeta de Kavu.</source>
        <translation>%1 meetings could not be read. They are still in the Kavu folder.</translation>
    </message>
    <message>
        <source>No se pudo guardar la reunión en el disco: %1</source>
        <translation>Could not save the meeting to disk: %1</translation>
    </message>
    <message>
        <source>No se pudieron guardar las tareas en el disco: %1</source>
        <translation>Could not save the to-dos to disk: %1</translation>
    </message>
    <message>
        <source>No se pudo mover la reunión a la Papelera: %1</source>
        <translation>Could not move the meeting to the Trash: %1</translation>
    </message>
    <message>
        <source>“%1” no es un nombre de carpeta válido</source>
        <translation>“%1” is not a valid folder name</translation>
    </message>
    <message>
        <source>la carpeta “%1” es de otra reunión</source>
        <translation>the folder “%1” belongs to another meeting</translation>
    </message>
    <message>
        <source>Yo</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>Otros</source>
        <translation>Others</translation>
    </message>
    <message>
        <source>Persona %1</source>
        <translation>Person %1</translation>
    </message>
    <message>
        <source>Faltó una tarea o un tema</source>
        <translation>A task or topic was missing</translation>
    </message>
    <message>
        <source>Tarea asignada a la persona equivocada</source>
        <translation>Task assigned to the wrong person</translation>
    </message>
    <message>
        <source>Inventó algo que no se dijo</source>
        <translation>Made up something that wasn’t said</translation>
    </message>
    <message>
        <source>Confundió quién dijo qué</source>
        <translation>Mixed up who said what</translation>
    </message>
    <message>
        <source>Demasiado largo</source>
        <translation>Too long</translation>
    </message>
    <message>
        <source>Tipo de reunión equivocado</source>
        <translation>Wrong meeting type</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>1:1</source>
        <translation>1:1</translation>
    </message>
    <message>
        <source>Ventas / cliente</source>
        <translation>Sales / client</translation>
    </message>
    <message>
        <source>Entrevista</source>
        <translation>Interview</translation>
    </message>
    <message>
        <source>Standup</source>
        <translation>Standup</translation>
    </message>
    <message>
        <source>%1 no se pudo abrir; no se escribe encima</source>
        <translation>%1 could not be opened; it is not written over</translation>
    </message>
    <message>
        <source>%1 no se pudo leer ni apartar (%2); no se escribe encima</source>
        <translation>%1 could not be read nor set aside (%2); it is not written over</translation>
    </message>
    <message>
        <source>no se pudo crear la carpeta %1</source>
        <translation>could not create the folder %1</translation>
    </message>
</context>
</TS>
