/*
 * Holds the two fixed word sets and picks one by the interface language. Each set is built on its
 * first use and lives until the program ends, so callers may keep the references.
 */
#include "SummaryWords.h"

#include "foundation/AppLanguage.h"

namespace kavu {

const SummaryWords& SummaryWords::spanish()
{
    // The values fill the struct's fields by position. Adding or moving a field means changing
    // both sets in step, because two swapped strings would still compile and put a wrong word in
    // the minutes.
    static const SummaryWords words{
        QStringLiteral("español"),
        QStringLiteral("Resumen"),
        QStringLiteral("Puntos clave"),
        QStringLiteral("Decisiones"),
        QStringLiteral("Tareas"),
        QStringLiteral("Ninguna"),
        QStringLiteral("sin responsable"),
        QStringLiteral("Nada en particular"),
        QStringLiteral("No se mencionó"),
        QStringLiteral("Seguimiento como"),
        QStringLiteral("Resumen truncado por longitud"),
        QStringLiteral("Seguimiento de reuniones anteriores"),
        QStringLiteral("Por confirmar"),
        false,
    };
    return words;
}

const SummaryWords& SummaryWords::english()
{
    // languageName is how a Spanish prompt names the output language.
    static const SummaryWords words{
        QStringLiteral("inglés"),
        QStringLiteral("Summary"),
        QStringLiteral("Key points"),
        QStringLiteral("Decisions"),
        QStringLiteral("Action items"),
        QStringLiteral("None"),
        QStringLiteral("unassigned"),
        QStringLiteral("Nothing in particular"),
        QStringLiteral("Not mentioned"),
        QStringLiteral("Follow-up as"),
        QStringLiteral("Summary cut short for length"),
        QStringLiteral("Follow-up from previous meetings"),
        QStringLiteral("To confirm"),
        true,
    };
    return words;
}

const SummaryWords& SummaryWords::current()
{
    // The language is asked for on each call, but the result is one of the two shared sets, not a
    // copy.
    return AppLanguage::isEnglish() ? english() : spanish();
}

} // namespace kavu
