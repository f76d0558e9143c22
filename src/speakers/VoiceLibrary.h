#pragma once

#include "DiarizationKit/Diarization.h"
#include "VoiceScoring.h"
#include "foundation/FileWriter.h"
#include "foundation/SaveRetry.h"
#include "records/CalendarEvent.h"
#include "records/Speaker.h"
#include "records/VoiceMatch.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace kavu {

class Clock;
class Settings;

// One voice sample of a remembered person, taken from one meeting speaker.
struct VoiceSample {
    QUuid id;
    QString meetingID;
    std::optional<QString> speaker; // stored form; absent once detached
    std::vector<float> embedding;
    double seconds = 0;
    QString appName;
    QDateTime date;

    friend bool operator==(const VoiceSample&, const VoiceSample&) = default;
};

// One remembered person.
struct VoiceProfile {
    QUuid id;
    QString name;
    std::optional<QString> email;
    std::vector<VoiceSample> samples;
    QDateTime updatedAt;

    friend bool operator==(const VoiceProfile&, const VoiceProfile&) = default;
};

// The library file's form: a compact array of profiles. Fails on a number
// JSON cannot hold.
std::optional<QByteArray> encodeVoiceProfiles(const std::vector<VoiceProfile>& profiles);
JsonResult<std::vector<VoiceProfile>> decodeVoiceProfiles(const QByteArray& bytes);

// The remembered voices: `voices.json` in its folder, loaded once at
// construction and rewritten whole after every change, on a thread of its
// own. Main thread only.
class VoiceLibrary : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY aboutToChange)
public:
    static constexpr auto enabledKey = "rememberVoices";

    // The outcome of one enrolment: the profile that received the voice, too
    // little solo speech, or nothing learned.
    struct Added { QUuid profileID; friend bool operator==(const Added&, const Added&) = default; };
    struct TooShort { double soloSeconds; friend bool operator==(const TooShort&, const TooShort&) = default; };
    struct Disabled { friend bool operator==(const Disabled&, const Disabled&) = default; };
    using EnrollmentResult = std::variant<Added, TooShort, Disabled>;

    // Solo speech needed to enrol, and to be compared at all.
    static constexpr double minimumEnrolSeconds = 20.0;
    static constexpr double minimumRecognitionSeconds = 4.0;
    static constexpr size_t samplesPerProfile = 8;
    // Recognition compares voices by their normalised scores
    // (VoiceCalibration): it takes a candidate from the calibration's
    // acceptance on, and names the speaker without asking from its automatic
    // score on (with a lead, solo speech, and no other remembered person
    // close to the voice or to the one named).

    VoiceLibrary(QString directory, bool persistsSetting, Settings& settings, const Clock& clock,
                 QObject* parent = nullptr);
    // Every save is on disk, or has failed, before the library goes.
    ~VoiceLibrary() override = default;

    // The data folder's `voices`.
    static QString defaultDirectory();

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    const std::vector<VoiceProfile>& profiles() const { return m_profiles; }
    QString directory() const { return m_directory; }
    QString filePath() const;

    void removeSample(const QString& meetingID, const Speaker& speaker, bool saving);
    bool hasSample(const QString& meetingID, const Speaker& speaker) const;
    void detachSamples(const QString& meetingID);
    void removeSamples(const QString& meetingID);
    void deleteProfile(const QUuid& id);
    void deleteAll();

    // Learns one named meeting speaker's voice.
    EnrollmentResult enroll(const SpeakerVoice& voice, const QString& name, const std::optional<QString>& email,
                            const std::optional<QUuid>& profileID, const QString& meetingID, const Speaker& speaker,
                            const QString& appName, const QDateTime& date);

    // At most one person per speaker number and one speaker per person;
    // nothing while remembering is off.
    std::map<int, VoiceMatch> recognize(const std::vector<SpeakerVoice>& voices,
                                        const std::vector<CalendarEvent::Invitee>& invitees) const;
    static std::map<int, VoiceMatch> recognize(const std::vector<SpeakerVoice>& voices,
                                               const std::vector<VoiceProfile>& profiles,
                                               const std::vector<CalendarEvent::Invitee>& invitees,
                                               const VoiceCalibration& calibration = VoiceCalibration::published());
    static bool isInvited(const VoiceProfile& profile, const std::vector<CalendarEvent::Invitee>& invitees);

    // A write failed, or one is still on its way. A failed write of the
    // library is tried again when it is next touched, every
    // kRetryInterval, and before quit.
    bool hasUnsavedChanges() const { return m_saveFailed || m_writer.writing(); }
    void retryFailedSave();
    // Waits for every save so far to be written or to fail, and takes the
    // outcomes in; they come in on their own with the event loop otherwise.
    void flush();
    const QTimer& retryTimer() const { return m_retry.timer(); }
    static constexpr std::chrono::seconds kRetryInterval = SaveRetry::kInterval;

    // A meeting's own voice prints, `voices.json` in its folder: written, or
    // removed when empty, on the library's writer. Until the write lands,
    // meetingVoices() answers with what was handed over.
    void saveMeetingVoices(const std::vector<SpeakerVoice>& voices, const QString& folder);
    // The prints the meeting's folder holds, or will once its write lands;
    // none for a missing or damaged file.
    std::vector<SpeakerVoice> meetingVoices(const QString& folder) const;
    // Some meeting's prints are on their way to its folder.
    bool meetingVoicesOnTheirWay() const;
    // Where a meeting's folder keeps its prints.
    static QString meetingVoicesPath(const QString& folder);

signals:
    // Sent before `isEnabled` or `profiles` change.
    void aboutToChange();

private:
    void load();
    void save(bool reportFailure = true);
    void landed(std::vector<FileWriter::Outcome> outcomes);
    void setProfiles(std::vector<VoiceProfile> profiles);
    static std::vector<VoiceSample> pruned(std::vector<VoiceSample> samples);

    QString m_directory;
    bool m_persistsSetting;
    Settings& m_settings;
    const Clock& m_clock;
    bool m_isEnabled = false;
    std::vector<VoiceProfile> m_profiles;
    // The library file could be neither read nor set aside: it may hold voices
    // we could not read, so nothing may replace or remove it.
    bool m_fileLocked = false;
    bool m_saveFailed = false;
    SaveRetry m_retry{[this] { retryFailedSave(); }};
    void setSaveFailed(bool failed);
    // A meeting's voices.json path -> the prints handed to the writer for it.
    QHash<QString, std::vector<SpeakerVoice>> m_meetingVoicesOnTheirWay;
    // Last: its end waits for the writes, which use nothing above.
    FileWriter m_writer{QStringLiteral("las voces"), [this](std::vector<FileWriter::Outcome> outcomes) { landed(std::move(outcomes)); }};
};

} // namespace kavu
