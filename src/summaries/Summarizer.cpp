/*
 * Picks the heading that to-dos belong under and gives the fixed reason why the system's model is
 * unavailable.
 */
#include "Summarizer.h"

#include "TemplateSection.h"
#include "foundation/AppLanguage.h"

namespace kavu {

QString Summarizer::taskSectionTitle(const SummaryContext& context)
{
    const auto all = sections(context.templateKind.value_or(MeetingTemplate::general), context.words);
    // Searched from the end so that the last commitment section wins; without one, the general
    // word for tasks serves.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->isCommitment)
            return it->title;
    }
    return context.words.tasks;
}

std::optional<QString> Summarizer::appleUnavailableReason()
{
    return tr("El modelo del sistema no está disponible en Linux.");
}

} // namespace kavu
