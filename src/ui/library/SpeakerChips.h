#pragma once

#include "records/Meeting.h"
#include "records/VoiceMatch.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kavu {

class AppModel;

// The participants row of a meeting's page: one chip per voice but the
// user's, with its merge targets, invitee names to offer, a recognised voice,
// the note on remembering it, and at most one suggestion beside it.
namespace SpeakerChips {

// The popover offers at most this many invitee names.
inline constexpr qsizetype offeredInvitees = 8;
// Solo seconds a voice needs before it is remembered.
inline constexpr double minimumSoloSeconds = 20;

struct Suggestion {
    enum class Kind { none, voice, name };
    Kind kind = Kind::none;
    QString name;
    std::optional<VoiceMatch> match; // kind voice
};

struct Chip {
    Speaker speaker = Speaker::others();
    QString label;
    bool disabled = false;
    std::vector<std::pair<Speaker, QString>> mergeTargets;
    QStringList suggestions;
    std::optional<VoiceMatch> recognized;
    std::optional<QString> voiceNote;
    Suggestion suggestion;
};

struct Row {
    bool shown = false;
    std::vector<Chip> chips;
    bool showsHint = false;
    bool showsImportNote = false;
};

// Everything the model contributes, gathered once so the rules stay pure.
struct Context {
    QString userName;
    bool voicesEnabled = false;
    // Invitee names of the meeting's event, without the user, in order.
    QStringList invitees;
    // Solo seconds of a person's voice print; none without a print.
    std::function<std::optional<double>(const Speaker&)> soloSeconds;
};

Context context(const AppModel& model, const Meeting& meeting);
Row row(const Meeting& meeting, const Context& context);
std::optional<QString> voiceNote(const Speaker& speaker, bool voicesEnabled, std::optional<double> soloSeconds);
// similarity × 100, truncated.
int percent(float similarity);

QString chipHelp(const Chip& chip);
// What the suggestion's tooltip says: the name and its likeness in one pass,
// so a name holding "%1" is shown as it is.
QString suggestionHelp(const Suggestion& suggestion);

} // namespace SpeakerChips

} // namespace kavu
