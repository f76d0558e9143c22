/*
 * Lays out the minutes for each meeting type as an ordered list of headings with their
 * instructions. Headings follow the language of the words passed in, while instructions stay
 * Spanish and quote the fallback word in that language. Every section built on the to-do form is
 * flagged as a commitment, and so are the decisions of the general type.
 */
#include "TemplateSection.h"

namespace kavu {

namespace {

// The quotes mark a word as literal output inside a Spanish instruction: None becomes "None".
QString quoted(const QString& word)
{
    return QStringLiteral("\"") + word + QStringLiteral("\"");
}

} // namespace

std::vector<TemplateSection> sections(MeetingTemplate kind, const SummaryWords& words)
{
    const bool en = words.isEnglish;
    // Takes the Spanish text first and the English second. fromUtf8 is needed because the
    // arguments are plain char strings with accents, as in "Cómo está".
    auto title = [en](const char* spanish, const char* english) {
        return QString::fromUtf8(en ? english : spanish);
    };
    // The to-do form every to-do section asks for.
    const QString todo = QStringLiteral("viñetas \"- [ ] qué — responsable\" (siempre sin marcar), o ") + quoted(words.none);
    // With the English words this ends in o "None", so an empty section gets the output language's
    // word even though the request is in Spanish.
    const QString bulletsOrNone = QStringLiteral("viñetas, o ") + quoted(words.none);

    switch (kind) {
    case MeetingTemplate::general:
        // These four headings come straight from the word set, whereas the other types spell out
        // both languages through title().
        return {
            {words.summary, QStringLiteral("2-4 frases"), false},
            {words.keyPoints, QStringLiteral("viñetas"), false},
            {words.decisions, bulletsOrNone, true},
            {words.tasks, todo, true},
        };
    case MeetingTemplate::oneOnOne:
        // Only the commitments are flagged here; blockers share the bullets-or-none form with the
        // general decisions, but not the flag. The extra clause asks for the promises of both
        // people.
        return {
            {title("Resumen", "Summary"), QStringLiteral("2-3 frases"), false},
            {title("Cómo está", "How they're doing"),
             QStringLiteral("ánimo, carga de trabajo o situación que la persona mencionó; solo lo que dijo"), false},
            {title("Temas que planteó", "Topics they raised"), QStringLiteral("viñetas"), false},
            {title("Feedback", "Feedback"), QStringLiteral("viñetas indicando quién se lo dio a quién, o ") + quoted(words.none), false},
            {title("Bloqueos", "Blockers"), bulletsOrNone, false},
            {title("Compromisos", "Commitments"), todo + QStringLiteral("; incluye los de ambas personas"), true},
            {title("Para la próxima", "For next time"), QStringLiteral("temas pendientes de retomar, o ") + quoted(words.none), false},
        };
    case MeetingTemplate::sales:
        // Budget and decision makers fall back to notMentioned instead of none, which says that
        // the topic didn't come up, not that there is nothing.
        return {
            {title("Resumen", "Summary"), QStringLiteral("2-4 frases"), false},
            {title("Necesidades del cliente", "Client needs"), QStringLiteral("viñetas"), false},
            {title("Objeciones", "Objections"), bulletsOrNone, false},
            {title("Presupuesto y plazos", "Budget and timeline"),
             QStringLiteral("solo cifras y fechas que se dijeron; si no se mencionaron, ") + quoted(words.notMentioned), false},
            {title("Quién decide", "Decision makers"),
             QStringLiteral("personas y roles que deciden la compra, o ") + quoted(words.notMentioned), false},
            {title("Próximos pasos", "Next steps"), todo, true},
            {title("Riesgos del trato", "Deal risks"), QStringLiteral("señales explícitas de riesgo, o ") + quoted(words.none), false},
        };
    case MeetingTemplate::interview:
        // The recommendation's verdicts are translated because they appear in the minutes. Their
        // order matters: the instruction tells the model to pick the last one when evidence is
        // thin, so the unclear verdict must stay at the end.
        return {
            {title("Resumen", "Summary"), QStringLiteral("2-3 frases"), false},
            {title("Trayectoria", "Background"), QStringLiteral("experiencia y formación que el candidato mencionó"), false},
            {title("Fortalezas", "Strengths"), QStringLiteral("viñetas, cada una con la evidencia de lo que dijo"), false},
            {title("Dudas", "Concerns"), bulletsOrNone, false},
            {title("Respuestas clave", "Key answers"), QStringLiteral("viñetas \"pregunta → respuesta resumida\""), false},
            {title("Recomendación", "Recommendation"),
             title("Contratar / No contratar / Sin claridad", "Hire / No hire / Unclear")
                 + QStringLiteral(" y una frase con la razón; si no hay evidencia suficiente, elige la última"),
             false},
            {title("Próximos pasos", "Next steps"), todo, true},
        };
    case MeetingTemplate::standup:
        // The three sub-bullet labels are translated with their quotes inside the string, so
        // quoted() isn't applied to them. The blockers use the to-do form here and count as
        // commitments, unlike those of a one-on-one.
        return {
            {title("Resumen", "Summary"), QStringLiteral("1-2 frases"), false},
            {title("Por persona", "By person"),
             QStringLiteral("una viñeta por participante con sub-viñetas ")
                 + title("\"Hecho\", \"En curso\", \"Bloqueado\"", "\"Done\", \"Doing\", \"Blocked\"")
                 + QStringLiteral("; omite las que no mencionó"),
             false},
            {title("Bloqueos que requieren acción", "Blockers needing action"), todo, true},
        };
    }
    // Reached only by a value outside the enumerators handled above; the caller then gets an empty
    // list.
    return {};
}

} // namespace kavu
