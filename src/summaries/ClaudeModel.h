#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kavu {

// The user's choice of cloud model, stored under "claudeModel".
enum class ClaudeModel { automatic, opus, sonnet };

const std::vector<ClaudeModel>& allClaudeModels();
// "auto", or the vendor's model identifier.
QString rawValue(ClaudeModel model);
std::optional<ClaudeModel> claudeModelFromRawValue(const QString& text);

// The picker label; prices are shown only when the user's own key pays.
QString displayName(ClaudeModel model, bool backendConfigured);
// Same, asking the shared credentials whether a backend is configured.
QString displayName(ClaudeModel model);

// The concrete model for one meeting: the top model for long meetings, or
// for medium ones with three or more people.
ClaudeModel resolve(ClaudeModel model, int participants, double minutes);

// The stored choice; anything unknown or absent is automatic.
ClaudeModel selectedClaudeModel();
// The identifier used when a call names no model: the top model unless the
// standard one was chosen.
QString selectedModelIdentifier();

} // namespace kavu
