/*
 * Builds the speaker chips of a meeting page and their help texts. context gathers what is needed
 * from the model, and row combines it with the meeting into chips, reaching the model again only
 * through the soloSeconds callback. Each chip carries its label, merge targets, name suggestions
 * and voice note; chipHelp and suggestionHelp then word the tooltips from the finished values.
 */
#include "SpeakerChips.h"

#include "model/AppModel.h"
#include "speakers/VoiceLibrary.h"

#include <QCoreApplication>

#include <cmath>

namespace kavu::SpeakerChips {

namespace {

QString kavuText(const char* text)
{
    return QCoreApplication::translate("Kavu", text);
}

bool inWork(MeetingStatus status)
{
    return status == MeetingStatus::recording || status == MeetingStatus::transcribing
        || status == MeetingStatus::summarizing;
}

} // namespace

int percent(float similarity)
{
    // Truncated, not rounded: 0.876 gives 87, and 0.999 gives 99, so 100 needs a full match.
    return int(std::trunc(double(similarity) * 100.0));
}

Context context(const AppModel& model, const Meeting& meeting)
{
    Context result;
    result.userName = model.userName();
    result.voicesEnabled = model.voices().isEnabled();
    // Without a calendar event the invitee list stays empty, and the chips offer no names from it.
    if (meeting.calendarEvent)
        for (const CalendarEvent::Invitee& invitee : model.invitees(*meeting.calendarEvent))
            result.invitees.append(invitee.name);
    // The callback may be called after this function returns, so it holds a weak pointer to the
    // model and its own copy of the id, not the meeting reference.
    const QPointer<const AppModel> guarded(&model);
    const QString id = meeting.id;
    result.soloSeconds = [guarded, id](const Speaker& speaker) -> std::optional<double> {
        if (!guarded)
            return std::nullopt;
        const std::optional<SpeakerVoice> print = guarded->voicePrint(speaker, id);
        // A missing voice print and a destroyed model both come out as no value, which voiceNote
        // words as a meeting with no voice to remember.
        return print ? std::optional<double>(print->soloSeconds) : std::nullopt;
    };
    return result;
}

std::optional<QString> voiceNote(const Speaker& speaker, bool voicesEnabled, std::optional<double> soloSeconds)
{
    if (!speaker.isPerson())
        return std::nullopt;
    // The order of the tests matters: with voices off, row passes no seconds either, and the
    // setting is the reason to show.
    if (!voicesEnabled)
        return kavuText("Activa “Recordar voces” en Ajustes para que Kavu reconozca a esta persona en otras reuniones.");
    if (!soloSeconds)
        return kavuText("Esta reunión se procesó con “Recordar voces” apagado: no hay voz que recordar.");
    // Exactly the minimum is enough.
    if (*soloSeconds >= minimumSoloSeconds)
        return kavuText("Kavu recordará su voz con este nombre, solo en este equipo.");
    // The seconds are cut to whole ones, so 7.9 s reads as 7 and the figure shown never exceeds
    // what was spoken.
    return kavuText("Habló muy poco (%1 s) para recordar su voz: hacen falta %2 s.")
        .arg(QString::number(qint64(std::trunc(*soloSeconds))), QString::number(qint64(minimumSoloSeconds)));
}

Row row(const Meeting& meeting, const Context& context)
{
    Row result;
    const std::vector<Speaker> speakers = meeting.speakers();
    std::vector<Speaker> chipSpeakers;
    // The user's own voice gets no chip. A meeting where nobody else spoke hides the row and
    // leaves before any hint is worked out.
    for (const Speaker& speaker : speakers)
        if (speaker.kind() != Speaker::Kind::me)
            chipSpeakers.push_back(speaker);
    result.shown = !chipSpeakers.empty();
    if (!result.shown)
        return result;

    const bool busy = inWork(meeting.status);
    QStringList labels;
    // labels runs parallel to chipSpeakers; the loop below relies on equal indexes in both.
    for (const Speaker& speaker : chipSpeakers)
        labels.append(meeting.displayLabel(speaker));

    for (size_t i = 0; i < chipSpeakers.size(); ++i) {
        const Speaker& speaker = chipSpeakers[i];
        const QString raw = speaker.rawValue();
        Chip chip;
        chip.speaker = speaker;
        chip.label = labels[qsizetype(i)];
        chip.disabled = busy;
        // Each chip can be merged into any other but not itself: of A, B and C, the chip B gets A
        // and C.
        for (size_t j = 0; j < chipSpeakers.size(); ++j)
            if (j != i)
                chip.mergeTargets.emplace_back(chipSpeakers[j], labels[qsizetype(j)]);
        if (meeting.calendarEvent)
            for (const QString& name : context.invitees)
                if (!labels.contains(name))
                    chip.suggestions.append(name);

        std::optional<VoiceMatch> match;
        if (meeting.voiceMatches)
            if (const auto it = meeting.voiceMatches->find(raw); it != meeting.voiceMatches->end())
                match = it->second;
        if (match && match->isAutomatic)
            chip.recognized = match;
        // The voice print is looked up only for a person and with voices on, the one case where
        // voiceNote reads the seconds.
        chip.voiceNote = voiceNote(speaker, context.voicesEnabled,
                                   speaker.isPerson() && context.voicesEnabled && context.soloSeconds
                                       ? context.soloSeconds(speaker)
                                       : std::nullopt);

        // A match not made automatically becomes a question about the voice. An automatic one
        // fills recognized instead, and either kind keeps the name heard in conversation from
        // being suggested.
        if (match && !match->isAutomatic) {
            chip.suggestion = {Suggestion::Kind::voice, match->name, match};
        } else if (!match && meeting.nameSuggestions) {
            if (const auto it = meeting.nameSuggestions->find(raw); it != meeting.nameSuggestions->end())
                chip.suggestion = {Suggestion::Kind::name, it->second, std::nullopt};
        }
        result.chips.push_back(std::move(chip));
    }

    // Looks at the full speaker list, not just those with chips.
    result.showsHint = std::ranges::any_of(speakers, [](const Speaker& s) { return s.isPerson(); });
    if (meeting.importedAt) {
        // An imported meeting gets the note until some speaker's label equals the user's name.
        // With no user name set nothing can equal it, so the note stays.
        const bool named = !context.userName.isEmpty() && std::ranges::any_of(speakers, [&](const Speaker& s) {
            return meeting.displayLabel(s) == context.userName;
        });
        result.showsImportNote = !named;
    }
    return result;
}

QString chipHelp(const Chip& chip)
{
    // Tested first, so a recognised speaker in a meeting still being processed gets the waiting
    // text.
    if (chip.disabled)
        return kavuText("Espera a que termine el procesamiento para renombrar");
    if (chip.recognized)
        return kavuText("Reconocido por su voz (%1 % de parecido). Clic para corregir.")
            .arg(percent(chip.recognized->similarity));
    return kavuText("Renombrar a %1").arg(chip.label);
}

QString suggestionHelp(const Suggestion& suggestion)
{
    // One arg call fills both places, so a name containing %2 is not replaced in turn. A voice
    // suggestion without its match reads as 0 %.
    if (suggestion.kind == Suggestion::Kind::voice)
        return kavuText("Su voz se parece a la de %1 (%2 %)")
            .arg(suggestion.name, QString::number(suggestion.match ? percent(suggestion.match->similarity) : 0));
    if (suggestion.kind == Suggestion::Kind::name)
        return kavuText("Lo llamaron así en la conversación");
    return {};
}

} // namespace kavu::SpeakerChips
