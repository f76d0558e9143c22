// The header's members of the meeting page: details line, status area,
// participants and the transcript line menu.
#include "MeetingPageViewModel.h"

#include "foundation/AppLanguage.h"
#include "calendar/CalendarService.h"
#include "model/AppModel.h"
#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"
#include "ui/library/SpeakerPalette.h"
#include "ui/library/StepClock.h"

#include "models/WhisperModel.h"
#include "model/Processing.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kavu {

namespace {

// No value when the text does not parse as a speaker; the edit methods below then return before
// they reach the model.
std::optional<Speaker> speakerOf(const QString& raw)
{
    return Speaker::fromRawValue(raw);
}

// Flattens a suggestion into a map that QML can read. All four keys are present for every kind,
// with a percent of 0 when there is no voice match, so a reader need not test for missing keys.
QVariantMap suggestionMap(const SpeakerChips::Suggestion& suggestion)
{
    QString kind;
    switch (suggestion.kind) {
    case SpeakerChips::Suggestion::Kind::voice:
        kind = QStringLiteral("voice");
        break;
    case SpeakerChips::Suggestion::Kind::name:
        kind = QStringLiteral("name");
        break;
    case SpeakerChips::Suggestion::Kind::none:
        kind = QStringLiteral("none");
        break;
    }
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("name"), suggestion.name},
            {QStringLiteral("help"), SpeakerChips::suggestionHelp(suggestion)},
            {QStringLiteral("percent"), suggestion.match ? SpeakerChips::percent(suggestion.match->similarity) : 0}};
}

} // namespace

// The speaker edits below return early while this is true, so they never change a transcript or
// minutes that are still being produced. Without a meeting it is false, which is why those methods
// also test m_meeting themselves.
bool MeetingPageViewModel::isBusy() const
{
    if (!m_meeting)
        return false;
    const MeetingStatus status = m_meeting->status;
    return status == MeetingStatus::recording || status == MeetingStatus::transcribing
        || status == MeetingStatus::summarizing;
}

QString MeetingPageViewModel::appName() const
{
    return m_meeting ? m_meeting->appName : QString();
}

// Both "no meeting" and "still recording" come out as an empty string, because the rule gives no
// value while recording. The time comes from m_clock, so a given clock decides the result.
QString MeetingPageViewModel::durationText() const
{
    if (!m_meeting)
        return {};
    return MeetingHeaderRules::durationText(*m_meeting, m_clock->now(), AppLanguage::locale()).value_or(QString());
}

// Returns whether the key or the title changed and emits nothing itself. The caller sends
// meetingChanged: reload does so on a true result when the meeting is the same, and in any case
// when it is not.
bool MeetingPageViewModel::refreshSeriesLink()
{
    std::optional<QString> key;
    QString title;
    if (m_meeting && m_model) {
        if (const auto link = MeetingHeaderRules::seriesLink(*m_meeting, m_model->store().meetings())) {
            key = link->key;
            title = MeetingHeaderRules::seriesLinkTitle(link->count);
        }
    }
    // The title has to be compared as well as the key, since the count shows only there: when a
    // third meeting joins a series of two, the key stays the same and the title alone differs.
    if (key == m_seriesKey && title == m_seriesLinkTitle)
        return false;
    m_seriesKey = std::move(key);
    m_seriesLinkTitle = std::move(title);
    return true;
}

QString MeetingPageViewModel::costTooltip() const
{
    return m_meeting ? MeetingHeaderRules::costTooltip(*m_meeting) : QString();
}

// Works out the status area again from the meeting and the model, then compares before it emits.
// It runs on every AppModel::changed, so an unchanged status must not cause a headerChanged.
void MeetingPageViewModel::refreshStatus()
{
    MeetingHeaderRules::Status next;
    bool hasAudio = false;
    if (m_meeting && m_model) {
        const bool current = m_model->recordingID() == m_meeting->id;
        std::optional<QString> missingModelFolder;
        // The model on disk is looked up only for a failed meeting without a transcript; in other
        // cases the folder stays empty and the status rule is told of no missing model.
        if (m_meeting->status == MeetingStatus::failed && m_meeting->transcript.empty()) {
            // A model name that does not parse falls back to largeTurbo, so there is always a
            // concrete file whose folder can be named.
            const WhisperModel chosen =
                WhisperModel::fromRawValue(m_model->modelName()).value_or(WhisperModel::largeTurbo);
            if (!m_model->processing().whisperDownloaded(chosen))
                missingModelFolder = QDir::toNativeSeparators(QFileInfo(chosen.fileURL()).absolutePath());
        }
        hasAudio = m_model->hasAudio(m_meeting->id);
        next = MeetingHeaderRules::status(*m_meeting, current, hasAudio, missingModelFolder);
    }
    // The audio decides what the actions menu offers.
    if (hasAudio != m_hasAudio) {
        // Stored before the signal, because canReprocess and reprocessTooltip read m_hasAudio when
        // listeners ask again.
        m_hasAudio = hasAudio;
        emit meetingChanged();
    }
    // An invalid QDateTime means that no step is running; refreshStatusTime tests for it and then
    // leaves both the elapsed time and the progress empty.
    m_stepSince = next.kind == MeetingHeaderRules::Status::Kind::progress ? StepClock::since(*m_meeting, m_clock->now())
                                                                          : QDateTime();
    // Only the status itself is compared here. The step's start time is not part of it and reaches
    // the page through refreshStatusTime.
    if (next != m_status) {
        m_status = std::move(next);
        emit headerChanged();
    }
    // Called even when the status is equal, since a step may have restarted with the same text. It
    // must follow the update of m_stepSince, which it reads.
    refreshStatusTime();
}

// Updates the elapsed time and the download share under their own signal, so a moving clock or
// download does not make listeners of headerChanged rebuild the chips.
void MeetingPageViewModel::refreshStatusTime()
{
    QString elapsed;
    QVariant progress;
    if (m_stepSince.isValid() && m_meeting && m_model) {
        // A step start later than the clock's time counts as zero, so the stamp never runs
        // negative: a start 5 s ahead gives 0, one 75 s ago gives 75.
        elapsed = Meeting::timestamp(double(std::max<qint64>(0, m_stepSince.secsTo(m_clock->now()))));
        // The model's download is the one step whose share is known.
        static const char* const downloading = "Preparando la transcripción (se descarga una sola vez)…";
        const QString detail = m_meeting->statusDetail.value_or(QString());
        // The detail can be stored as the Spanish source text or as its translation, so both are
        // compared. A detail stored in a third language matches neither and shows no share.
        const bool waitsForModel = detail == QString::fromUtf8(downloading) || detail == kavu::tr(downloading);
        if (waitsForModel && m_model->downloadProgress())
            progress = std::clamp(*m_model->downloadProgress(), 0.0, 1.0);
    }
    // An invalid QVariant stands for an unknown share and differs from 0.0, so the start of a
    // download is noticed as a change.
    if (elapsed == m_statusElapsed && progress == m_statusProgress)
        return;
    m_statusElapsed = elapsed;
    m_statusProgress = progress;
    emit statusTimeChanged();
}

QString MeetingPageViewModel::statusKind() const
{
    return MeetingHeaderRules::kindName(status().kind);
}

// Runs the repair that the current status offers, through the callbacks in m_actions. A callback
// that was not set makes the button do nothing, as calling an empty std::function would throw.
void MeetingPageViewModel::runStatusAction()
{
    if (!m_meeting)
        return;
    switch (status().action) {
    case MeetingHeaderRules::Repair::reprocess:
        if (m_actions.reprocess)
            m_actions.reprocess(m_meeting->id);
        break;
    case MeetingHeaderRules::Repair::resummarize:
        if (m_actions.resummarize)
            m_actions.resummarize(m_meeting->id);
        break;
    case MeetingHeaderRules::Repair::none:
        break;
    }
}

// Text that does not parse as a speaker gets the accent colour, so the caller always has a colour
// to paint with.
QColor MeetingPageViewModel::speakerColor(const QString& rawSpeaker, const QColor& accent, bool dark) const
{
    const std::optional<Speaker> speaker = speakerOf(rawSpeaker);
    return speaker ? SpeakerPalette::color(*speaker, dark) : accent;
}

// Built afresh on each call from the page's meeting and the model. refreshHeader draws from it and
// confirmSuggestion looks up its chip in it, so both follow the same rules.
SpeakerChips::Row MeetingPageViewModel::participantsRow() const
{
    if (!m_meeting || !m_model)
        return {};
    return SpeakerChips::row(*m_meeting, SpeakerChips::context(*m_model, *m_meeting));
}

// Rebuilds the cost, the event row flag and the participants as plain variants for QML. Nothing is
// compared with the old values, so every call emits headerChanged, also when the result is the
// same.
void MeetingPageViewModel::refreshHeader()
{
    m_costText = m_meeting && m_model
        ? MeetingHeaderRules::costText(*m_meeting, m_model->showCosts()).value_or(QString())
        : QString();
    m_showsEventRow = false;
    if (m_meeting && m_model) {
        const CalendarService& calendar = m_model->calendar();
        // A meeting that already has an event keeps its row when the calendar is switched off or
        // not authorized; without an event, both conditions must hold.
        m_showsEventRow = (calendar.isEnabled() && calendar.isAuthorized()) || m_meeting->calendarEvent.has_value();
    }
    const SpeakerChips::Row row = participantsRow();
    QVariantList chips;
    for (const SpeakerChips::Chip& chip : row.chips) {
        QVariantList targets;
        for (const auto& [speaker, label] : chip.mergeTargets)
            targets.append(QVariantMap{{QStringLiteral("raw"), speaker.rawValue()}, {QStringLiteral("label"), label}});
        // `suggestions` is the list offered as invitees, cut to offeredInvitees entries (a shorter
        // list passes whole), while `suggestion` is the single proposal that confirmSuggestion
        // accepts. The raw value is what the page hands back to the edit methods.
        chips.append(QVariantMap{
            {QStringLiteral("raw"), chip.speaker.rawValue()},
            {QStringLiteral("label"), chip.label},
            {QStringLiteral("disabled"), chip.disabled},
            {QStringLiteral("help"), SpeakerChips::chipHelp(chip)},
            {QStringLiteral("mergeTargets"), targets},
            {QStringLiteral("invitees"), chip.suggestions.mid(0, SpeakerChips::offeredInvitees)},
            {QStringLiteral("recognized"), chip.recognized.has_value()},
            {QStringLiteral("recognizedName"), chip.recognized ? chip.recognized->name : QString()},
            {QStringLiteral("recognizedPercent"), chip.recognized ? SpeakerChips::percent(chip.recognized->similarity) : 0},
            {QStringLiteral("voiceNote"), chip.voiceNote.value_or(QString())},
            {QStringLiteral("suggestion"), suggestionMap(chip.suggestion)},
        });
    }
    m_participants = {{QStringLiteral("shown"), row.shown},
                      {QStringLiteral("chips"), chips},
                      {QStringLiteral("hint"), row.showsHint},
                      {QStringLiteral("importNote"), row.showsImportNote}};
    emit headerChanged();
}

void MeetingPageViewModel::renameSpeaker(const QString& rawSpeaker, const QString& name)
{
    const std::optional<Speaker> speaker = speakerOf(rawSpeaker);
    if (!speaker || !m_meeting || !m_model || isBusy())
        return;
    m_model->renameSpeaker(*speaker, name, m_meeting->id, true);
}

// Refuses text that does not parse, a merge of a speaker into itself, and a target of kind `me`.
// The parsed speakers are compared rather than the raw texts.
void MeetingPageViewModel::mergeSpeaker(const QString& rawSpeaker, const QString& rawTarget)
{
    const std::optional<Speaker> speaker = speakerOf(rawSpeaker);
    const std::optional<Speaker> target = speakerOf(rawTarget);
    if (!speaker || !target || *speaker == *target || target->kind() == Speaker::Kind::me || !m_meeting || !m_model
        || isBusy())
        return;
    m_model->mergeSpeaker(*speaker, *target, m_meeting->id);
}

void MeetingPageViewModel::rejectVoiceMatch(const QString& rawSpeaker)
{
    const std::optional<Speaker> speaker = speakerOf(rawSpeaker);
    if (!speaker || !m_meeting || !m_model || isBusy())
        return;
    m_model->rejectVoiceMatch(*speaker, m_meeting->id);
}

// Takes only the speaker from the page and finds the suggestion again in a fresh row, so the name
// that is applied is the one valid now and not the one drawn earlier.
void MeetingPageViewModel::confirmSuggestion(const QString& rawSpeaker)
{
    const std::optional<Speaker> speaker = speakerOf(rawSpeaker);
    if (!speaker || !m_meeting || !m_model || isBusy())
        return;
    for (const SpeakerChips::Chip& chip : participantsRow().chips) {
        if (chip.speaker != *speaker)
            continue;
        const SpeakerChips::Suggestion& suggestion = chip.suggestion;
        // A voice suggestion also passes the matched profile's ID, which a name suggestion does
        // not have. A suggestion of kind none matches neither branch and renames nothing.
        if (suggestion.kind == SpeakerChips::Suggestion::Kind::voice && suggestion.match)
            m_model->renameSpeaker(*speaker, suggestion.match->name, m_meeting->id, true, suggestion.match->profileID);
        else if (suggestion.kind == SpeakerChips::Suggestion::Kind::name)
            m_model->renameSpeaker(*speaker, suggestion.name, m_meeting->id, true);
        // The first chip for the speaker settles the matter; a speaker without a chip ends the
        // loop with nothing done.
        return;
    }
}

// Edits a copy taken from the store at this moment, so saving does not write back the page's
// possibly older m_meeting. The page's own copy is left as it is until reload replaces it.
void MeetingPageViewModel::dismissNameSuggestion(const QString& rawSpeaker)
{
    if (!m_meeting || !m_model || isBusy())
        return;
    std::optional<Meeting> meeting = m_model->store().meeting(m_meeting->id);
    if (!meeting)
        return;
    if (meeting->nameSuggestions) {
        // The map is keyed by the raw speaker text, so the argument is used without parsing;
        // erasing a key that is not there does nothing.
        meeting->nameSuggestions->erase(rawSpeaker);
        // Removing the last suggestion drops the whole map, so the meeting is not saved with an
        // empty one.
        if (meeting->nameSuggestions->empty())
            meeting->nameSuggestions.reset();
    }
    m_model->store().save(*meeting);
}

// Lists the meeting's speakers except the line's current one. An index outside the transcript
// gives an empty menu, which covers a row that is asked about after the transcript got shorter.
QVariantList MeetingPageViewModel::reassignMenu(int index) const
{
    QVariantList items;
    if (!m_meeting || index < 0 || index >= int(m_meeting->transcript.size()))
        return items;
    const Speaker current = m_meeting->transcript[size_t(index)].speaker;
    for (const Speaker& speaker : m_meeting->speakers())
        if (speaker != current)
            items.append(QVariantMap{{QStringLiteral("raw"), speaker.rawValue()},
                                     {QStringLiteral("label"), m_meeting->displayLabel(speaker)}});
    return items;
}

void MeetingPageViewModel::reassignLine(int index, const QString& rawSpeaker)
{
    const std::optional<Speaker> speaker = speakerOf(rawSpeaker);
    if (!speaker || !m_meeting || !m_model || isBusy())
        return;
    m_model->reassignLine(index, *speaker, m_meeting->id);
}

// The new speaker is worked out from the page's copy of the meeting, and the line is then moved to
// it by the same model call as reassignLine.
void MeetingPageViewModel::reassignToNewPerson(int index)
{
    if (!m_meeting || !m_model || isBusy())
        return;
    m_model->reassignLine(index, AppModel::newPerson(*m_meeting), m_meeting->id);
}

} // namespace kavu
