#include "AppModel.h"

#include "foundation/NormalizedName.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"
#include "speakers/VoiceLibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace kavu {

namespace {

// Removes every entry the predicate picks; a map left empty is stored as absent.
template <class Value, class Pick>
void dropEntries(std::optional<std::map<QString, Value>>& map, Pick pick)
{
    if (!map)
        return;
    std::erase_if(*map, pick);
    if (map->empty())
        map.reset();
}

std::optional<QString> givenName(const Meeting& meeting, const Speaker& speaker)
{
    if (!meeting.speakerNames)
        return std::nullopt;
    const auto it = meeting.speakerNames->find(speaker.rawValue());
    if (it == meeting.speakerNames->end() || it->second.trimmed().isEmpty())
        return std::nullopt;
    return it->second.trimmed();
}

} // namespace

std::vector<SpeakerVoice> AppModel::meetingVoices(const QString& meetingID) const
{
    // The folder comes from the store: an id is not a path.
    const std::optional<QString> folder = m_store->folderPath(meetingID);
    if (!folder)
        return {};
    return m_voices->meetingVoices(*folder);
}

void AppModel::renameSpeaker(const Speaker& speaker, const QString& name, const QString& meetingID, bool byUser,
                             const std::optional<QUuid>& profileID)
{
    const std::optional<Meeting> before = m_store->meeting(meetingID);
    if (!before)
        return;
    Meeting meeting = *before;
    meeting.rename(speaker, name);
    const QString raw = speaker.rawValue();
    const QString label = normalizedName(meeting.label(speaker));
    // One person is not offered for two speakers.
    dropEntries(meeting.nameSuggestions, [&](const auto& entry) {
        return entry.first == raw || normalizedName(entry.second) == label;
    });
    if (byUser) {
        dropEntries(meeting.voiceMatches, [&](const auto& entry) {
            return entry.first == raw || normalizedName(entry.second.name) == label;
        });
    }
    m_store->save(meeting);
    m_tasks->carryOver(meetingID, before->summary, meeting.summary, true);
    if (byUser && m_store->meeting(meetingID))
        learnVoice(speaker, meetingID, profileID);
}

void AppModel::learnVoice(const Speaker& speaker, const QString& meetingID, const std::optional<QUuid>& profileID)
{
    if (!m_voices->isEnabled() || !speaker.isPerson())
        return;
    const std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting)
        return;
    const std::optional<QString> name = givenName(*meeting, speaker);
    const std::optional<SpeakerVoice> print = voicePrint(speaker, meetingID);
    if (!name || !print) {
        m_voices->removeSample(meetingID, speaker, true);
        return;
    }
    std::optional<QString> email;
    if (meeting->calendarEvent) {
        const QString wanted = normalizedName(*name);
        const auto& invitees = meeting->calendarEvent->invitees;
        const auto it = std::ranges::find_if(invitees, [&](const CalendarEvent::Invitee& invitee) {
            return normalizedName(invitee.name) == wanted;
        });
        if (it != invitees.end())
            email = it->email;
    }
    const VoiceLibrary::EnrollmentResult result = m_voices->enroll(*print, *name, email, profileID, meetingID, speaker,
                                                                    meeting->appName, meeting->startedAt);
    if (std::holds_alternative<VoiceLibrary::TooShort>(result))
        m_voices->removeSample(meetingID, speaker, true);
}

void AppModel::rejectVoiceMatch(const Speaker& speaker, const QString& meetingID)
{
    const std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting || !meeting->voiceMatches)
        return;
    const auto it = meeting->voiceMatches->find(speaker.rawValue());
    if (it == meeting->voiceMatches->end())
        return;
    // An automatic match named the speaker: that name goes with it.
    if (it->second.isAutomatic)
        renameSpeaker(speaker, QString(), meetingID, false);
    std::optional<Meeting> now = m_store->meeting(meetingID);
    if (!now)
        return;
    dropEntries(now->voiceMatches, [&](const auto& entry) { return entry.first == speaker.rawValue(); });
    m_store->save(*now);
}

void AppModel::reassignLine(int index, const Speaker& speaker, const QString& meetingID)
{
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting || index < 0 || static_cast<size_t>(index) >= meeting->transcript.size()
        || meeting->transcript[static_cast<size_t>(index)].speaker == speaker)
        return;
    meeting->transcript[static_cast<size_t>(index)].speaker = speaker;
    // The minutes are not relabelled; the page says they may be out of step.
    if (meeting->summary)
        meeting->linesReassigned = true;
    m_store->save(*meeting);
    m_telemetry->track(QStringLiteral("line_reassigned"));
}

Speaker AppModel::newPerson(const Meeting& meeting)
{
    qint64 highest = 0;
    for (const Speaker& speaker : meeting.speakers())
        if (speaker.isPerson())
            highest = std::max(highest, speaker.number());
    return Speaker::person(highest + 1);
}

void AppModel::mergeSpeaker(const Speaker& speaker, const Speaker& target, const QString& meetingID)
{
    const std::optional<Meeting> before = m_store->meeting(meetingID);
    if (!before || speaker == target)
        return;
    Meeting meeting = *before;
    meeting.merge(speaker, target);
    m_store->save(meeting);
    m_tasks->carryOver(meetingID, before->summary, meeting.summary, true);
    if (!speaker.isPerson() || !target.isPerson())
        return;

    std::vector<SpeakerVoice> voices = meetingVoices(meetingID);
    const auto own = std::ranges::find_if(voices, [&](const SpeakerVoice& v) { return v.speaker == speaker.number(); });
    if (own == voices.end())
        return;
    const SpeakerVoice merged = *own;
    std::erase_if(voices, [&](const SpeakerVoice& v) { return v.speaker == speaker.number(); });
    const auto targetVoice =
        std::ranges::find_if(voices, [&](const SpeakerVoice& v) { return v.speaker == target.number(); });
    if (targetVoice != voices.end())
        *targetVoice = targetVoice->merged(merged);
    if (const std::optional<QString> folder = m_store->folderPath(meetingID))
        m_voices->saveMeetingVoices(voices, *folder);
    m_voices->removeSample(meetingID, speaker, true);

    // A remembered sample of the target is taken again from the merged voice.
    const std::optional<Meeting> now = m_store->meeting(meetingID);
    if (now && givenName(*now, target) && m_voices->hasSample(meetingID, target))
        learnVoice(target, meetingID, std::nullopt);
}

std::optional<SpeakerVoice> AppModel::voicePrint(const Speaker& speaker, const QString& meetingID) const
{
    if (!speaker.isPerson())
        return std::nullopt;
    const std::vector<SpeakerVoice> voices = meetingVoices(meetingID);
    const auto it = std::ranges::find_if(voices, [&](const SpeakerVoice& v) { return v.speaker == speaker.number(); });
    if (it == voices.end())
        return std::nullopt;
    return *it;
}

bool AppModel::hasVoiceData() const
{
    if (!m_voices->profiles().empty() || m_voices->meetingVoicesOnTheirWay())
        return true;
    return std::ranges::any_of(m_store->meetings(), [this](const Meeting& meeting) {
        const std::optional<QString> folder = m_store->folderPath(meeting.id);
        return folder && QFile::exists(VoiceLibrary::meetingVoicesPath(*folder));
    });
}

std::function<bool()> AppModel::voiceDataCheck() const
{
    if (!m_voices->profiles().empty() || m_voices->meetingVoicesOnTheirWay())
        return [] { return true; };
    QStringList files;
    files.reserve(qsizetype(m_store->meetings().size()));
    for (const Meeting& meeting : m_store->meetings())
        if (const std::optional<QString> folder = m_store->folderPath(meeting.id))
            files.append(VoiceLibrary::meetingVoicesPath(*folder));
    return [files = std::move(files)] { return std::ranges::any_of(files, [](const QString& file) { return QFile::exists(file); }); };
}

namespace {

// One turn of a voice deletion: long enough to rewrite a few large meetings,
// short enough that the window keeps drawing.
constexpr qint64 kVoiceDeletionTurnMs = 12;
// While a rewritten meeting waits for the store's retry, the profile stays.
constexpr int kVoiceDeletionWaitMs = 1000;
// While one is still being written, it stays a moment.
constexpr int kVoiceDeletionWriteWaitMs = 20;

bool namesVoice(const Meeting& meeting, const QUuid& profileID)
{
    return meeting.voiceMatches
        && std::ranges::any_of(*meeting.voiceMatches, [&](const auto& entry) { return entry.second.profileID == profileID; });
}

} // namespace

void AppModel::deleteAllVoices()
{
    m_voices->deleteAll();
    QStringList pending;
    for (const Meeting& stored : m_store->meetings())
        pending.append(stored.id);
    m_allVoicesPending = std::move(pending);
    if (!m_allVoicesTimer) {
        m_allVoicesTimer = new QTimer(this);
        m_allVoicesTimer->setSingleShot(true);
        connect(m_allVoicesTimer, &QTimer::timeout, this, &AppModel::continueDeletingAllVoices);
    }
    // Rewriting every meeting at once froze the window for seconds.
    m_allVoicesTimer->start(0);
}

void AppModel::continueDeletingAllVoices()
{
    if (!m_allVoicesPending)
        return;
    QElapsedTimer turn;
    turn.start();
    QStringList& pending = *m_allVoicesPending;
    while (!pending.isEmpty()) {
        if (turn.elapsed() >= kVoiceDeletionTurnMs) {
            m_allVoicesTimer->start(0);
            return;
        }
        // Read afresh each time: the meeting may have changed or gone since.
        const QString id = pending.takeFirst();
        std::optional<Meeting> meeting = m_store->meeting(id);
        if (!meeting)
            continue;
        // The matches before the file: stopped between the two, the file
        // still shows that there is voice data to delete.
        if (meeting->voiceMatches) {
            meeting->voiceMatches.reset();
            m_store->save(*meeting);
        }
        // Removed by the voices' writer, after any print still on its way.
        if (const std::optional<QString> folder = m_store->folderPath(id))
            m_voices->saveMeetingVoices({}, *folder);
    }
    m_allVoicesPending.reset();
    m_voices->flush();
    emit allVoicesDeleted();
}

QStringList AppModel::meetingsNaming(const QUuid& profileID) const
{
    QStringList holding;
    for (const Meeting& stored : m_store->meetings())
        if (namesVoice(stored, profileID))
            holding.append(stored.id);
    return holding;
}

bool AppModel::isDeletingVoice(const QUuid& profileID) const
{
    return std::ranges::any_of(m_voiceDeletions, [&](const VoiceDeletion& job) { return job.profileID == profileID; });
}

void AppModel::deleteVoice(const QUuid& profileID)
{
    if (isDeletingVoice(profileID))
        return;
    m_voiceDeletions.push_back({profileID, meetingsNaming(profileID), {}});
    if (!m_voiceDeletionTimer) {
        m_voiceDeletionTimer = new QTimer(this);
        m_voiceDeletionTimer->setSingleShot(true);
        connect(m_voiceDeletionTimer, &QTimer::timeout, this, &AppModel::continueVoiceDeletions);
    }
    // A voice no meeting names goes at once; otherwise the turns begin with
    // the next pass of the event loop.
    if (m_voiceDeletions.size() == 1 && m_voiceDeletions.front().pending.isEmpty())
        continueVoiceDeletions();
    else if (!m_voiceDeletionTimer->isActive())
        m_voiceDeletionTimer->start(0);
}

void AppModel::continueVoiceDeletions()
{
    QElapsedTimer turn;
    turn.start();
    while (!m_voiceDeletions.empty()) {
        // A reference stays valid while deleteVoice appends from a handler.
        VoiceDeletion& job = m_voiceDeletions.front();
        const auto holds = [&](const auto& entry) { return entry.second.profileID == job.profileID; };
        while (!job.pending.isEmpty()) {
            if (turn.elapsed() >= kVoiceDeletionTurnMs) {
                m_voiceDeletionTimer->start(0);
                return;
            }
            // Read afresh each time: the meeting may have changed or gone since.
            std::optional<Meeting> meeting = m_store->meeting(job.pending.takeFirst());
            if (!meeting || !namesVoice(*meeting, job.profileID))
                continue;
            dropEntries(meeting->voiceMatches, holds);
            job.rewritten.insert(meeting->id);
            m_store->save(*meeting);
        }
        // The meetings first, the profile last: stopped half-way, no meeting
        // names a voice that is gone, and deleting it again finishes the work.
        // A meeting recognised meanwhile is rewritten too, and a file whose
        // write failed keeps the profile until the store's retry wrote it.
        job.pending = meetingsNaming(job.profileID);
        if (!job.pending.isEmpty())
            continue;
        if (job.rewritten.intersects(m_store->unsaved())) {
            m_voiceDeletionTimer->start(kVoiceDeletionWaitMs);
            return;
        }
        if (!std::ranges::all_of(job.rewritten, [this](const QString& id) { return m_store->isWritten(id); })) {
            m_voiceDeletionTimer->start(kVoiceDeletionWriteWaitMs);
            return;
        }
        const QUuid profileID = job.profileID;
        m_voiceDeletions.pop_front();
        m_voices->deleteProfile(profileID);
        emit voiceDeleted(profileID);
    }
}

void AppModel::recognizeVoices(const Diarization& diarization, const QString& meetingID)
{
    if (!m_voices->isEnabled())
        return;
    // A meeting deleted meanwhile gets no file in its old place.
    if (!m_store->meeting(meetingID))
        return;
    if (const std::optional<QString> folder = m_store->folderPath(meetingID))
        m_voices->saveMeetingVoices(diarization.voices, *folder);
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting)
        return;

    std::vector<CalendarEvent::Invitee> invited;
    if (meeting->calendarEvent)
        invited = invitees(*meeting->calendarEvent);
    const std::vector<Speaker> speakers = meeting->speakers();
    std::vector<SpeakerVoice> candidates;
    for (const SpeakerVoice& voice : diarization.voices)
        if (std::ranges::find(speakers, Speaker::person(voice.speaker)) != speakers.end())
            candidates.push_back(voice);
    const std::map<int, VoiceMatch> matches = m_voices->recognize(candidates, invited);
    if (matches.empty())
        return;

    std::map<QString, VoiceMatch> stored;
    for (const auto& [number, match] : matches)
        stored.emplace(Speaker::person(number).rawValue(), match);
    meeting->voiceMatches = std::move(stored);
    m_store->save(*meeting);
    for (const auto& [number, match] : matches)
        if (match.isAutomatic)
            renameSpeaker(Speaker::person(number), match.name, meetingID, false);
}

} // namespace kavu
