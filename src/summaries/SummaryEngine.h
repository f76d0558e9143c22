#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kavu {

// Which language model writes the minutes; stored under "summaryEngine".
enum class SummaryEngine { automatic, apple, local, claude };

const std::vector<SummaryEngine>& allSummaryEngines();
QString rawValue(SummaryEngine engine);
// Exactly one of the four stored strings; anything else gives nothing.
std::optional<SummaryEngine> summaryEngineFromRawValue(const QString& text);
QString displayName(SummaryEngine engine);
// The engines the settings offer. The operating system's own model does not
// exist on Linux, so it is never among them.
std::vector<SummaryEngine> offeredSummaryEngines();

} // namespace kavu
