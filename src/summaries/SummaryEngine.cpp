/*
 * Maps the engine choice to its stored string and back, and to the label shown to the user.
 * Parsing searches allSummaryEngines and compares rawValue, so both directions share one set of
 * strings. A new engine has to be added to that list as well as to both switches, or its stored
 * string won't parse.
 */
#include "SummaryEngine.h"

#include "foundation/AppLanguage.h"

namespace kavu {

const std::vector<SummaryEngine>& allSummaryEngines()
{
    static const std::vector<SummaryEngine> all = {SummaryEngine::automatic, SummaryEngine::apple,
                                                   SummaryEngine::local, SummaryEngine::claude};
    return all;
}

QString rawValue(SummaryEngine engine)
{
    switch (engine) {
    case SummaryEngine::automatic: return QStringLiteral("auto");
    case SummaryEngine::apple: return QStringLiteral("apple");
    case SummaryEngine::local: return QStringLiteral("local");
    case SummaryEngine::claude: return QStringLiteral("claude");
    }
    return {};
}

std::optional<SummaryEngine> summaryEngineFromRawValue(const QString& text)
{
    // The comparison is case-sensitive: "claude" is found, "Claude" gives nullopt.
    for (SummaryEngine e : allSummaryEngines()) {
        if (rawValue(e) == text)
            return e;
    }
    return std::nullopt;
}

QString displayName(SummaryEngine engine)
{
    switch (engine) {
    // With no system model here, automatic always falls to the local one.
    case SummaryEngine::automatic: return tr("Automático (modelo local)");
    case SummaryEngine::apple: return tr("Modelo del sistema");
    case SummaryEngine::local: return tr("Modelo local · %1").arg(QStringLiteral("Qwen3 4B Instruct (2.5 GB)"));
    case SummaryEngine::claude: return tr("En la nube (recomendado)");
    }
    return {};
}

std::vector<SummaryEngine> offeredSummaryEngines()
{
    // A stored "apple" still parses although it isn't offered here, so a caller can meet an engine
    // outside this list.
    return {SummaryEngine::automatic, SummaryEngine::local, SummaryEngine::claude};
}

} // namespace kavu
