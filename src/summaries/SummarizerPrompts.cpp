// The Spanish system prompts of the minutes. Every text here is sent to the
// model byte for byte; the golden files under tests/summaries pin them.
#include "Summarizer.h"

#include "TemplateSection.h"
#include "records/MeetingTemplate.h"

namespace kavu {

namespace {

using S = QString;

// An unset type is treated as general, as commitmentHeading() in the pipeline does, so the prompt
// and the test of the checked reply use the same sections.
MeetingTemplate kindOf(const SummaryContext& c)
{
    return c.templateKind.value_or(MeetingTemplate::general);
}

QString quote(const QString& text)
{
    return S("\"") + text + S("\"");
}

QString heading(const QString& title)
{
    return S("\"## ") + title + S("\"");
}

} // namespace

QString Summarizer::sectionSpec(const SummaryContext& c)
{
    QStringList items;
    for (const TemplateSection& section : sections(kindOf(c), c.words))
        items.append(heading(section.title) + S(" (") + section.instruction + S(")"));
    // The same two fields decide whether historyBlock() supplies the earlier material, so the
    // section and its source come and go together.
    if (!c.history.isEmpty() || !c.projectPending.isEmpty()) {
        const QString followUp = heading(c.words.previousFollowUp)
            + S(" (viñetas simples, sin casillas: cada tarea pendiente o tema abierto de las reuniones anteriores o del "
                "proyecto que hoy se retomó, con su estado según lo que se dijo hoy: cumplido, avanzó, sigue pendiente o "
                "cambió; omite lo que hoy no se mencionó; si nada se retomó, \"")
            + c.words.nothingInParticular + S("\")");
        // Sections A, B, C become A, follow-up, B, C. Without any section the index is 0, as
        // inserting at 1 into an empty list would be out of range.
        items.insert(items.isEmpty() ? 0 : 1, followUp);
    }
    return items.join(S(", "));
}

QString Summarizer::roleSection(const SummaryContext& c)
{
    // The result is empty when no role is known or the meeting type has no such section.
    // sectionList() uses that emptiness as its test, so these conditions are kept in one place.
    if (c.userRole.isEmpty() || !includesRoleFollowUp(kindOf(c)))
        return {};
    return S("Añade al final la sección \"## ") + c.words.followUpPrefix + S(" ") + c.userRole
        + S("\" con 2-5 viñetas concretas sobre qué debería recordar o hacer el usuario según su rol, basadas solo en lo "
            "que se dijo (por ejemplo: qué recordar de cada persona para la próxima reunión, a quién apoyar y cómo). Es la "
            "única sección donde puedes sugerir; no presentes las sugerencias como hechos ni como tareas acordadas. Si la "
            "reunión no da para ello, escribe \"")
        + c.words.nothingInParticular + S("\".");
}

// Gives headings without instructions, for prompts that name the sections but do not define them.
// The follow-up on earlier meetings is not listed: summarize() uses the two callers only on the
// local route, where reducedForSmallModels() has emptied its fields and sectionSpec() adds none
// either.
QString Summarizer::sectionList(const SummaryContext& c)
{
    QStringList items;
    for (const TemplateSection& section : sections(kindOf(c), c.words))
        items.append(heading(section.title));
    // Must spell the heading as roleSection() does, or the review would be asked for a section
    // with another title than the draft has.
    if (!roleSection(c).isEmpty())
        items.append(heading(c.words.followUpPrefix + S(" ") + c.userRole));
    return items.join(S(", "));
}

// Selects by the same flag as commitmentHeading(). Two sections give "## A" y "## B", quotation
// marks included; a type without any gives an empty string.
QString Summarizer::commitmentSections(const SummaryContext& c)
{
    QStringList items;
    for (const TemplateSection& section : sections(kindOf(c), c.words)) {
        if (section.isCommitment)
            items.append(heading(section.title));
    }
    return items.join(S(" y "));
}

// Three questions shape the text, in this order: whether the participants list is empty, whether
// the others are one group or separate labels, and whether the user can be recognised among the
// voices.
QString Summarizer::speakersNote(const SummaryContext& c)
{
    // The labels are those of SummaryWords::current() and not of c.words. removeAbsentAssignees()
    // uses the same source, so the labels the model is told to write are the ones looked for
    // afterwards.
    const SummaryWords& labels = SummaryWords::current();
    const QString d = c.userDescription();
    const QString y = labels.meLabel();
    if (c.participants.isEmpty())
        return S("En esta transcripción solo habla ") + d + S(" (etiquetado \"") + y + S("\"); no hay otros participantes.");

    QString others;
    if (c.participants == QStringList{labels.othersLabel()}) {
        others = quote(labels.othersLabel()) + S(" agrupa a todos los demás participantes.");
    } else {
        QStringList quoted;
        for (const QString& label : c.participants)
            quoted.append(quote(label));
        others = S("Los demás participantes son ") + quoted.join(S(", "))
            + S("; cada etiqueta es una persona distinta. Atribuye lo dicho y asigna responsables usando exactamente esas "
                "etiquetas.");
        // Without this the model could turn a numbered voice into an invented name, which
        // removeAbsentAssignees() would not recognise as a label.
        if (c.hasUnnamedParticipants())
            others += S(" Las etiquetas \"") + labels.personPrefix() + S("N\" son voces sin identificar: no les inventes nombre.");
    }
    const QString g = S(" Usa los nombres sin comentar cómo se sabe quién es quién ni mencionar las etiquetas.");

    // Tested before userSpoke, because in an imported recording no voice is marked as the user's,
    // so neither of the last two texts would hold.
    if (c.imported)
        return S("Es una grabación importada de un solo micrófono (por ejemplo, una reunión en persona grabada con el "
                 "teléfono): todas las voces tienen etiqueta de participante y ")
            + d + S(" puede ser una de ellas, aunque no se sepa cuál. ") + others + g;
    if (c.userSpoke)
        return quote(y) + S(" es ") + d + S(". ") + others + g;
    return S("En esta transcripción solo se oye a los demás participantes; ") + d + S(" no habló. ") + others + g;
}

QString Summarizer::eventNote(const SummaryContext& c)
{
    // The event title is the switch: without it invitees and event notes are left out even if they
    // are set.
    if (c.eventTitle.isEmpty())
        return {};
    QString text = S(" Según el calendario del usuario, el evento se llama \"") + c.eventTitle + S("\"");
    // This clause has no full stop of its own; the one added after the block closes the sentence
    // with or without invitees.
    if (!c.invitees.isEmpty())
        text += S(" y los invitados son: ") + c.invitees.join(S(", "))
            + S(". Úsalos para escribir bien los nombres que se mencionan, pero no asumas que un invitado asistió ni a qué "
                "voz corresponde si la transcripción no lo deja claro");
    text += S(".");
    if (!c.eventNotes.isEmpty())
        text += S(" Descripción del evento (puede ser la agenda; es contexto, no parte de lo que se dijo): "
                  "<descripcion_del_evento>")
            + c.eventNotes
            + S("</descripcion_del_evento>. Si traía temas de agenda que no se trataron, menciónalo en una frase del resumen.");
    return text;
}

QString Summarizer::userNotesNote(const SummaryContext& c)
{
    // The notes are told apart from speech twice, by the tags and in words, since groundingRules()
    // accepts only what was said and a to-do drawn from them would repeat one the user already
    // has.
    if (c.userNotes.isEmpty())
        return {};
    return S(" Notas que el usuario escribió sobre esta reunión (son suyas, no se dijeron en la reunión: úsalas como "
             "contexto para entender y priorizar; no las presentes como algo que alguien dijo ni saques tareas de ellas, "
             "esas ya las agregó él): <notas_del_usuario>")
        + c.userNotes + S("</notas_del_usuario>.");
}

QString Summarizer::styleNote(const SummaryContext& c)
{
    if (c.userStyle.isEmpty())
        return {};
    return S(" Preferencias del usuario sobre cómo le gustan sus resúmenes (aplícalas al estilo, la extensión y el "
             "énfasis, sin cambiar las secciones pedidas, sin inventar nada y sin romper las demás reglas; nunca omitas "
             "ni acortes tareas, compromisos, decisiones ni fechas por esta preferencia): \"")
        + c.userStyle + S("\".");
}

QString Summarizer::vocabularyNote(const SummaryContext& c)
{
    if (c.vocabulary.isEmpty())
        return {};
    return S(" Nombres y términos del trabajo del usuario; cuando aparezcan, escríbelos exactamente así, aunque la "
             "transcripción los traiga mal escritos o parecidos (no los menciones si no aparecen): ")
        + c.vocabulary.join(S(", ")) + S(".");
}

// The parts are joined without a separator. Each optional one starts with its own blank and is
// empty when it has nothing to say, so a new part must do the same. The result goes into the
// writing, chunk and verification prompts alike.
QString Summarizer::participantsNote(const SummaryContext& c)
{
    QString text = speakersNote(c) + eventNote(c) + userNotesNote(c) + styleNote(c) + vocabularyNote(c);
    if (!c.userContext.isEmpty())
        text += S(" Contexto que el usuario dio sobre su trabajo (úsalo solo para interpretar nombres, siglas y "
                  "relaciones; no es parte de la reunión y no lo resumas): \"")
            + c.userContext + S("\".");
    return text;
}

// Two of the words given here are also handled by code: unassigned is what removeAbsentAssignees()
// writes for an absent owner, and none is what saysNone() looks for when merge() adds to-dos.
// Other wording here would no longer agree with them.
QString Summarizer::groundingRules(const SummaryContext& c)
{
    QString text = S("Reglas estrictas: 1) Usa solo información dicha explícitamente en el material; no supongas ni "
                     "completes. 2) Una tarea es solo un compromiso o pedido explícito (\"me encargo de…\", \"¿puedes…?\", "
                     "\"hay que…\"). Comentarios, dudas, pruebas o descripciones no son tareas. 3) Pon responsable solo si "
                     "se nombra a una persona o alguien se compromete en primera persona (entonces el responsable es la "
                     "etiqueta de quien habla en esa línea); si no, escribe \"")
        + c.words.unassigned + S("\". Nunca asignes nada a quien no aparece en el material. ");
    // Stands between rules 3 and 4 because it completes rule 3. It makes the user's name appear as
    // an owner, which is why removeAbsentAssignees() looks for the name and not only the label.
    if (!c.userName.isEmpty())
        text += S("Cuando el responsable sea el usuario (\"") + SummaryWords::current().meLabel() + S("\"), escribe ")
            + c.userName + S(". ");
    text += S("4) Una decisión es solo un acuerdo explícito; las preguntas sin respuesta no son decisiones. 5) Si no hay "
              "tareas o decisiones claras, escribe \"")
        + c.words.none
        + S("\". Es mejor dejar una sección vacía que inventar. 6) Incluye TODAS las tareas y compromisos explícitos de "
            "cualquier persona, aunque sean pequeños, cada uno en su propia línea: no los agrupes, no los resumas y no "
            "elijas solo los importantes. Incluye la fecha o el plazo cuando se dijo. Las metas generales, intenciones o "
            "deseos sin una acción concreta (\"ojalá terminemos todo\", \"la meta es…\") no son tareas. 7) Escribe cada "
            "tarea para que se entienda sola días después, sin la reunión: qué hay que hacer y sobre qué tema o para qué, "
            "en una sola línea (no \"Revisar con Marta lo que necesita\", sino \"Preguntarle a Marta qué necesita para la "
            "grabación de la demo del martes\"). Sin inventar: solo con lo que se dijo. 8) Deja fuera la charla de "
            "cortesía y lo personal (saludos, cómo están, el clima, el fin de semana, problemas técnicos para conectarse): "
            "no abre el resumen, no da nombre a la reunión y no es un tema, salvo que lleve a una decisión, una tarea o "
            "algo del trabajo.");
    return text;
}

QString Summarizer::historyBlock(const SummaryContext& c)
{
    QStringList blocks;
    if (!c.history.isEmpty())
        blocks.append(S("Esta reunión es parte de una serie. Estas son las minutas de las reuniones anteriores, como "
                        "contexto (las tareas marcadas [x] ya se completaron).\n<reuniones_anteriores>\n")
                      + c.history + S("\n</reuniones_anteriores>"));
    if (!c.projectPending.isEmpty())
        blocks.append(S("Tareas que seguían abiertas en otras reuniones del mismo proyecto, con la reunión de donde "
                        "vienen:\n<pendientes_del_proyecto>\n")
                      + c.projectPending + S("\n</pendientes_del_proyecto>"));
    // Without context the usage text must go too, as it speaks of a follow-up section that
    // sectionSpec() then does not ask for.
    if (blocks.isEmpty())
        return {};
    return blocks.join(S("\n")) + S("\n")
        + S("Usa este contexto solo para la sección de seguimiento y para entender referencias a lo que se habló antes; "
            "las demás secciones describen únicamente la reunión de hoy, y no copies decisiones ni tareas anteriores. Si "
            "hoy se vuelve a mencionar una tarea que ya estaba abierta antes (la misma acción, aunque con otras palabras), "
            "no la repitas como tarea nueva: menciónala en la sección de seguimiento como pendiente. Solo va otra vez en "
            "las tareas si hoy cambió de verdad (otra persona, otra fecha u otro alcance), escrita como actualización, por "
            "ejemplo \"Enviar la propuesta a Marta (nueva fecha: viernes)\".");
}

QString Summarizer::titleQuestion(const SummaryContext& c)
{
    if (!c.wantsTitle)
        return {};
    // The words before the colons are keys: summarize() looks up "TÍTULO:" and "SERIE:" in the
    // trailers, so a change here needs the same change there.
    QString text = S("Después de la minuta, en una línea aparte, escribe \"TÍTULO: \" y un título corto (de 3 a 7 "
                     "palabras) en ")
        + c.words.languageName
        + S(" que diga de qué fue la reunión y con quién si se sabe, por ejemplo \"Revisión del deploy con Marta\". Sin "
            "comillas ni fecha.");
    // Asked only along with the title. The exact name matters, as summarize() drops an answer that
    // is not equal to one of the choices.
    if (!c.seriesChoices.isEmpty())
        text += S("\nEn la línea siguiente escribe \"SERIE: \" seguido del nombre exacto de una de estas reuniones "
                  "recurrentes del usuario solo si esta reunión es claramente otra sesión de ella (mismas personas y mismo "
                  "tema): ")
            + c.seriesChoices.join(S(" | ")) + S(". Si no, escribe \"SERIE: ninguna\".");
    return text;
}

QString Summarizer::projectQuestion(const SummaryContext& c)
{
    if (c.projectChoices.isEmpty())
        return {};
    return S("Después de la minuta, en una última línea aparte, escribe \"PROYECTO: \" seguido del nombre exacto de uno "
             "de estos proyectos del usuario si la reunión trata claramente de él: ")
        + c.projectChoices.join(S(", "))
        + S(". Si no trata claramente de ninguno, escribe \"PROYECTO: ninguno\".");
}

QString Summarizer::namesQuestion(const SummaryContext& c)
{
    // With all voices named there is nothing to ask, even when names are wanted. The example below
    // sets the form of the answer that parseNames() is given: label=Name pairs split by
    // semicolons.
    if (!c.wantsNames || !c.hasUnnamedParticipants())
        return {};
    const QString l = SummaryWords::current().personPrefix();
    return S("Después de la minuta, en una línea aparte, escribe \"NOMBRES: \" y, para cada etiqueta \"") + l
        + S("N\" cuyo nombre la conversación deja claro (se presenta, o alguien la llama por su nombre y esa voz "
            "contesta), \"etiqueta=Nombre\", separadas por punto y coma; por ejemplo \"")
        + l + S("4=Hugo; ") + l
        + S("6=Bruno\". Solo con esa evidencia, nunca por suposición. Si no hay ninguna, escribe \"NOMBRES: ninguno\".");
}

// The order carries meaning: sections and rules come first, then the history, and the trailer
// questions last, since their lines follow the minutes. Each question opens with "Después de la
// minuta", which qualifies the earlier demand to answer with the minutes only.
QString Summarizer::finalInstructions(const SummaryContext& c)
{
    QString text = S("Eres un asistente que escribe minutas de reuniones claras y fieles. La transcripción automática "
                     "puede tener errores de reconocimiento: interpreta las palabras mal transcritas por contexto, pero no "
                     "conviertas un error de transcripción en un tema. ");
    if (!c.userName.isEmpty())
        text += S("Si el nombre del usuario aparece mal transcrito (palabras que suenan parecido a ") + c.userName
            + S("), escríbelo como ") + c.userName + S(". ");
    text += S("Escribe la minuta en ") + c.words.languageName
        + S(", aunque la reunión haya sido en otro idioma, en Markdown, con estas secciones exactamente y en este orden: ")
        + sectionSpec(c) + S(". ");
    text += roleSection(c) + S(" ");
    text += participantsNote(c) + S(" ");
    text += groundingRules(c) + S(" Responde solo con la minuta.\n");
    // Parts that are empty still leave their blank or newline behind. These are sent to the model
    // as well, so tidying the separators changes the prompt.
    text += historyBlock(c) + S("\n");
    text += titleQuestion(c) + S("\n");
    text += projectQuestion(c) + S("\n");
    text += namesQuestion(c);
    return text;
}

// The same instructions serve each part and each further pass, where the input is already notes.
// The later sections are named so that the details they need survive the shortening; what the
// notes leave out cannot be recovered when the minutes are written.
QString Summarizer::chunkInstructions(const SummaryContext& c)
{
    return S("Eres un asistente que toma notas de reuniones. Extrae de este fragmento de transcripción los temas "
             "tratados, decisiones explícitas, tareas explícitas y datos concretos como fechas o cifras, y lo que cada "
             "persona dijo de sí misma o de su trabajo. Presta especial atención a lo que hará falta para estas secciones: ")
        + sectionList(c) + S(". Responde en viñetas breves, en ") + c.words.languageName + S(". ") + participantsNote(c)
        + S(" ") + groundingRules(c);
}

// The labels MATERIAL and BORRADOR are those summarize() puts before the two texts. The whole
// minutes are asked for because the reply replaces the draft. The last sentence forbids notes,
// which withoutTrailingNotes() also cuts when they follow a rule.
QString Summarizer::verificationInstructions(const SummaryContext& c)
{
    return S("Eres un revisor de minutas. Recibes el MATERIAL original y un BORRADOR de minuta. Revisa cada viñeta de ")
        + commitmentSections(c)
        + S(": consérvala solo si el MATERIAL contiene un acuerdo o compromiso explícito que la respalde; si no, elimínala. "
            "Las preguntas, dudas, pruebas, comentarios o frases leídas en voz alta no son decisiones ni tareas. Si una "
            "sección queda vacía, escribe \"")
        + c.words.none + S("\". Corrige también cualquier responsable que no aparezca en el MATERIAL por \"")
        + c.words.unassigned
        + S("\". No cambies las demás secciones salvo para quitar afirmaciones que contradigan el MATERIAL. ")
        + participantsNote(c)
        + S(" Responde solo con la minuta corregida completa, con estas secciones: ") + sectionList(c)
        + S(". No agregues notas, explicaciones ni una lista de los cambios que hiciste.");
}

} // namespace kavu
