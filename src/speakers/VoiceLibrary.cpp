/*
 * Keeps voice profiles in memory and mirrors them to a JSON file, and stores the voices of single
 * meetings in their own folders. Changes to samples and profiles build a new list, install it
 * through setProfiles and then queue a write with m_writer; landed receives the outcomes and
 * records whether a retry is due. A library file that could neither be read nor moved aside locks
 * saving, so it is not overwritten. Meeting voices still waiting to be written are served from
 * memory.
 */
#include "VoiceLibrary.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/IsoDate.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"
#include "foundation/Settings.h"
#include "records/MeetingStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kavu {

namespace {

const QString kLibraryFile = QStringLiteral("voices.json");

constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString upperUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The internet date-time form with whole seconds, Z or a numeric offset.
std::optional<QDateTime> parseStoredDate(const QString& text)
{
    // Checked before parsing, so a time with fractions such as 10:20:30.5Z is refused and not
    // silently accepted.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return parseIsoDate(text);
}

// Returns an invalid date when the reader has failed, whether here or on an earlier key. Callers
// must look at r.ok() before they use the value.
QDateTime requiredStoredDate(JsonObjectReader& r, const QString& key)
{
    const QString text = r.requiredString(key);
    if (!r.ok())
        return {};
    const auto date = parseStoredDate(text);
    if (!date) {
        r.fail(key, QStringLiteral("expected an ISO-8601 date with whole seconds, found \"%1\"").arg(text));
        return {};
    }
    return *date;
}

QUuid requiredUuid(JsonObjectReader& r, const QString& key)
{
    const QString text = r.requiredString(key);
    if (!r.ok())
        return {};
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        r.fail(key, QStringLiteral("expected a UUID, found \"%1\"").arg(text));
    return id;
}

// JSON has no NaN or infinity. One such number yields nothing, and that result passes through
// sampleJson and encodeVoiceProfiles up to save.
std::optional<QJsonArray> embeddingJson(const std::vector<float>& embedding)
{
    QJsonArray out;
    for (float x : embedding) {
        if (!std::isfinite(x))
            return std::nullopt;
        out.append(static_cast<double>(x));
    }
    return out;
}

std::optional<QJsonObject> sampleJson(const VoiceSample& s)
{
    const auto embedding = embeddingJson(s.embedding);
    if (!embedding || !std::isfinite(s.seconds))
        return std::nullopt;
    QJsonObject o{{QStringLiteral("id"), upperUuid(s.id)},
                  {QStringLiteral("meetingID"), s.meetingID},
                  {QStringLiteral("embedding"), *embedding},
                  {QStringLiteral("seconds"), s.seconds},
                  {QStringLiteral("appName"), s.appName},
                  {QStringLiteral("date"), formatIsoDate(s.date)}};
    // A sample detached from its speaker is written without this key, and sampleFromJson reads its
    // absence as no speaker.
    if (s.speaker)
        o.insert(QStringLiteral("speaker"), *s.speaker);
    return o;
}

// The fields are read in one go and the reader is asked once at the end; a failure on any key
// discards the whole sample.
JsonResult<VoiceSample> sampleFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("voice sample: expected an object, found %1").arg(describeJson(value))});
    JsonObjectReader r(value.toObject(), QStringLiteral("voice sample"));
    VoiceSample s;
    s.id = requiredUuid(r, QStringLiteral("id"));
    s.meetingID = r.requiredString(QStringLiteral("meetingID"));
    s.speaker = r.optionalString(QStringLiteral("speaker"));
    s.embedding = r.requiredList<float>(QStringLiteral("embedding"), decodeJsonFloat);
    s.seconds = r.requiredDouble(QStringLiteral("seconds"));
    s.appName = r.requiredString(QStringLiteral("appName"));
    s.date = requiredStoredDate(r, QStringLiteral("date"));
    if (!r.ok())
        return std::unexpected(*r.error());
    return s;
}

JsonResult<VoiceProfile> profileFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("voice profile: expected an object, found %1").arg(describeJson(value))});
    JsonObjectReader r(value.toObject(), QStringLiteral("voice profile"));
    VoiceProfile p;
    p.id = requiredUuid(r, QStringLiteral("id"));
    p.name = r.requiredString(QStringLiteral("name"));
    p.email = r.optionalString(QStringLiteral("email"));
    p.samples = r.requiredList<VoiceSample>(QStringLiteral("samples"), sampleFromJson);
    p.updatedAt = requiredStoredDate(r, QStringLiteral("updatedAt"));
    if (!r.ok())
        return std::unexpected(*r.error());
    return p;
}

QString storedForm(const Speaker& speaker)
{
    return speaker.rawValue();
}

} // namespace

// All or nothing: one sample that cannot be written stops the encoding, so a shortened list never
// replaces the stored one.
std::optional<QByteArray> encodeVoiceProfiles(const std::vector<VoiceProfile>& profiles)
{
    QJsonArray array;
    for (const VoiceProfile& p : profiles) {
        QJsonArray samples;
        for (const VoiceSample& s : p.samples) {
            const auto o = sampleJson(s);
            if (!o)
                return std::nullopt;
            samples.append(*o);
        }
        QJsonObject o{{QStringLiteral("id"), upperUuid(p.id)},
                      {QStringLiteral("name"), p.name},
                      {QStringLiteral("samples"), samples},
                      {QStringLiteral("updatedAt"), formatIsoDate(p.updatedAt)}};
        if (p.email)
            o.insert(QStringLiteral("email"), *p.email);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// One bad profile or sample rejects the whole file. The message carries the element's index,
// counted from 0.
JsonResult<std::vector<VoiceProfile>> decodeVoiceProfiles(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(JsonError{QStringLiteral("voices: %1 at offset %2").arg(error.errorString()).arg(error.offset)});
    if (!document.isArray())
        return std::unexpected(JsonError{QStringLiteral("voices: expected an array")});
    std::vector<VoiceProfile> out;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto profile = profileFromJson(array.at(i));
        if (!profile)
            return std::unexpected(JsonError{QStringLiteral("voices: element %1: %2").arg(i).arg(profile.error().message)});
        out.push_back(std::move(*profile));
    }
    return out;
}

// The stored switch is read in either case; persistsSetting decides only whether setEnabled writes
// it back. Loading fills the profiles directly, without aboutToChange.
VoiceLibrary::VoiceLibrary(QString directory, bool persistsSetting, Settings& settings, const Clock& clock,
                           QObject* parent)
    : QObject(parent), m_directory(std::move(directory)), m_persistsSetting(persistsSetting), m_settings(settings),
      m_clock(clock)
{
    m_isEnabled = m_settings.boolValue(QString::fromLatin1(enabledKey), false);
    load();
}

// Called at the start of the changes below, so a write that failed earlier gets another chance
// even if the change turns out to alter nothing.
void VoiceLibrary::retryFailedSave()
{
    // Logged when it first failed; a retry that fails again stays quiet.
    if (m_saveFailed)
        save(false);
}

// The one place that sets m_saveFailed after construction, so the flag and m_retry stay in step.
void VoiceLibrary::setSaveFailed(bool failed)
{
    m_saveFailed = failed;
    if (failed)
        m_retry.failed();
    else
        m_retry.succeeded();
}

QString VoiceLibrary::defaultDirectory()
{
    static const QString directory = QDir(MeetingStore::rootURL()).filePath(QStringLiteral("voices"));
    return directory;
}

QString VoiceLibrary::filePath() const
{
    return QDir(m_directory).filePath(kLibraryFile);
}

// The signal goes out before the value changes, so a directly connected listener still sees the
// old state.
void VoiceLibrary::setEnabled(bool enabled)
{
    emit aboutToChange();
    m_isEnabled = enabled;
    if (m_persistsSetting)
        m_settings.setBool(QString::fromLatin1(enabledKey), enabled);
}

// Changes memory only; the caller has to save afterwards.
void VoiceLibrary::setProfiles(std::vector<VoiceProfile> profiles)
{
    emit aboutToChange();
    m_profiles = std::move(profiles);
}

// Three outcomes: no file leaves the library empty and writable, a file that cannot be read locks
// it, and a file that cannot be decoded is moved aside so that a fresh one can take its place.
void VoiceLibrary::load()
{
    const QString path = filePath();
    QByteArray bytes;
    if (const auto read = readRegularFile(path, kStoreFileLimit, bytes); !read) {
        if (read.error().absent)
            return;
        // What is on disk may still be good, so save must not write over it with the empty list
        // held now.
        m_fileLocked = true;
        logWarning(QStringLiteral("no se pudieron leer las voces guardadas: %1").arg(read.error().message));
        return;
    }
    auto decoded = decodeVoiceProfiles(bytes);
    if (decoded) {
        m_profiles = std::move(*decoded);
        return;
    }
    // The time in the name keeps copies set aside at different seconds apart.
    const QString aside = QDir(m_directory).filePath(
        QStringLiteral("voices.unreadable-%1.json").arg(m_clock.now().toSecsSinceEpoch()));
    // If the move fails, the unreadable file is still in place and has to be locked like one that
    // could not be read.
    if (auto moved = moveNoReplace(path, aside); moved)
        QFile::setPermissions(aside, ownerOnlyFile);
    else
        m_fileLocked = true;
    logWarning(QStringLiteral("no se pudieron leer las voces guardadas: %1").arg(decoded.error().message));
}

// Checks and encodes at once but only queues the write. Success is therefore known in landed, not
// on return; failures found here are handled by `fail`.
void VoiceLibrary::save(bool reportFailure)
{
    const QString path = filePath();
    if (m_fileLocked) {
        logWarning(QStringLiteral("no se pudieron guardar las voces: %1")
                       .arg(QStringLiteral("el archivo de voces existente no se pudo leer ni apartar; se deja intacto")));
        return;
    }
    // An empty library has no file at all. The removal goes through the writer under the same key
    // as the writes.
    if (m_profiles.empty()) {
        // After any write still on its way, so nothing brings it back.
        m_writer.add(kLibraryFile, [path]() -> std::expected<void, FileError> {
            QFile::remove(path);
            return {};
        }, reportFailure);
        return;
    }
    // Only a failed write is worth trying again: a number JSON cannot hold
    // stays until the next change.
    auto fail = [this, reportFailure](const QString& why, bool retry = true) {
        if (reportFailure)
            logWarning(QStringLiteral("no se pudieron guardar las voces: %1").arg(why));
        // An earlier write on its way no longer decides.
        m_writer.forget(kLibraryFile);
        // With retry false this also clears an earlier failure, so retryFailedSave does not keep
        // encoding a list that cannot be written.
        setSaveFailed(retry);
    };
    if (!QFileInfo(m_directory).isDir()) {
        // The parent is made with ordinary permissions and only the last folder with owner-only
        // ones, which mkpath alone would not set.
        const QString parent = QFileInfo(m_directory).absolutePath();
        if (!QDir().mkpath(parent) || !QDir().mkdir(m_directory, ownerOnlyFolder)) {
            fail(QStringLiteral("no se pudo crear la carpeta %1").arg(m_directory));
            return;
        }
    }
    auto bytes = encodeVoiceProfiles(m_profiles);
    if (!bytes) {
        fail(QStringLiteral("un número no se puede escribir en JSON"), false);
        return;
    }
    // The closure owns its path and bytes, so later changes to the profiles do not reach a write
    // already queued.
    m_writer.add(kLibraryFile, [path, bytes = std::move(*bytes)]() -> std::expected<void, FileError> {
        if (auto written = writeFileAtomically(path, bytes); !written)
            return written;
        // Written all the same: nothing to try again.
        if (!QFile::setPermissions(path, ownerOnlyFile))
            logWarning(QStringLiteral("no se pudieron guardar las voces: %1")
                           .arg(QStringLiteral("no se pudieron fijar los permisos de %1").arg(path)));
        return {};
    }, reportFailure);
}

// Sorts outcomes by key: meeting voices are keyed by their path, the library by its bare file
// name. Only library outcomes touch the retry state.
void VoiceLibrary::landed(std::vector<FileWriter::Outcome> outcomes)
{
    for (const FileWriter::Outcome& outcome : outcomes) {
        // A meeting's prints: on failure its file stays as it was.
        if (m_meetingVoicesOnTheirWay.remove(outcome.key)) {
            if (outcome.error)
                logWarning(QStringLiteral("no se pudieron guardar las voces de la reunión: %1").arg(*outcome.error));
            continue;
        }
        if (outcome.error && outcome.report)
            logWarning(QStringLiteral("no se pudieron guardar las voces: %1").arg(*outcome.error));
        setSaveFailed(outcome.error.has_value());
    }
}

void VoiceLibrary::flush()
{
    m_writer.flush();
}

// Works on a copy and compares at the end, so a call that matches nothing emits no signal and
// queues no write. With `saving` false the change stays in memory until a later save.
void VoiceLibrary::removeSample(const QString& meetingID, const Speaker& speaker, bool saving)
{
    retryFailedSave();
    const QString form = storedForm(speaker);
    std::vector<VoiceProfile> next = m_profiles;
    for (VoiceProfile& p : next)
        std::erase_if(p.samples, [&](const VoiceSample& s) { return s.meetingID == meetingID && s.speaker == form; });
    // A profile without samples has no voice left to recognise, so it goes with its last sample.
    std::erase_if(next, [](const VoiceProfile& p) { return p.samples.empty(); });
    if (next == m_profiles)
        return;
    setProfiles(std::move(next));
    if (saving)
        save();
}

// Detached samples carry no speaker and so never match.
bool VoiceLibrary::hasSample(const QString& meetingID, const Speaker& speaker) const
{
    const QString form = storedForm(speaker);
    for (const VoiceProfile& p : m_profiles)
        for (const VoiceSample& s : p.samples)
            if (s.meetingID == meetingID && s.speaker == form)
                return true;
    return false;
}

// Forgets which speaker of the meeting a sample came from but keeps the voice in its profile.
// Afterwards removeSample and hasSample no longer find it, while removeSamples still does, as the
// meeting's ID stays.
void VoiceLibrary::detachSamples(const QString& meetingID)
{
    retryFailedSave();
    bool found = false;
    std::vector<VoiceProfile> next = m_profiles;
    for (VoiceProfile& p : next)
        for (VoiceSample& s : p.samples)
            if (s.meetingID == meetingID) {
                found = true;
                s.speaker.reset();
            }
    if (!found)
        return;
    setProfiles(std::move(next));
    save();
}

// Takes out the meeting's samples in every profile, detached ones included, since only the
// meeting's ID is compared.
void VoiceLibrary::removeSamples(const QString& meetingID)
{
    retryFailedSave();
    std::vector<VoiceProfile> next = m_profiles;
    for (VoiceProfile& p : next)
        std::erase_if(p.samples, [&](const VoiceSample& s) { return s.meetingID == meetingID; });
    std::erase_if(next, [](const VoiceProfile& p) { return p.samples.empty(); });
    if (next == m_profiles)
        return;
    setProfiles(std::move(next));
    save();
}

// Emits and saves even if no profile has this ID. Removing the last profile makes save delete the
// file.
void VoiceLibrary::deleteProfile(const QUuid& id)
{
    retryFailedSave();
    std::vector<VoiceProfile> next = m_profiles;
    std::erase_if(next, [&](const VoiceProfile& p) { return p.id == id; });
    setProfiles(std::move(next));
    save();
}

void VoiceLibrary::deleteAll()
{
    setProfiles({});
    // A write on its way would bring the file back.
    m_writer.forget(kLibraryFile);
    m_writer.flush();
    // The user asked to forget everyone: a file we could not read goes too.
    QDir(m_directory).removeRecursively();
    // With the folder cleared there is nothing left to protect, so saving works again; the next
    // save creates the folder anew.
    m_fileLocked = false;
    setSaveFailed(false);
}

// Replaces the meeting's stored voices as a whole. An empty list, or one with a print that cannot
// be written, removes the file, so voices from an earlier run do not linger.
void VoiceLibrary::saveMeetingVoices(const std::vector<SpeakerVoice>& voices, const QString& folder)
{
    const QString path = meetingVoicesPath(folder);
    QJsonArray array;
    for (const SpeakerVoice& v : voices) {
        const auto o = v.toJson();
        // A print JSON cannot hold leaves the meeting with none.
        if (!o) {
            array = {};
            break;
        }
        array.append(*o);
    }
    if (array.isEmpty()) {
        // The empty entry matters: until the removal has landed, meetingVoices answers with none
        // instead of reading the old file.
        m_meetingVoicesOnTheirWay.insert(path, {});
        m_writer.add(path, [path]() -> std::expected<void, FileError> {
            QFile::remove(path);
            return {};
        }, true);
        return;
    }
    m_meetingVoicesOnTheirWay.insert(path, voices);
    m_writer.add(path, [path, bytes = QJsonDocument(array).toJson(QJsonDocument::Compact)]() -> std::expected<void, FileError> {
        if (auto written = writeFileAtomically(path, bytes); !written)
            return written;
        QFile::setPermissions(path, ownerOnlyFile);
        return {};
    }, true);
}

// A pending write wins over the disk, so a caller sees what it has just saved. A missing,
// unreadable or malformed file gives an empty list without a log line.
std::vector<SpeakerVoice> VoiceLibrary::meetingVoices(const QString& folder) const
{
    const QString path = meetingVoicesPath(folder);
    if (const auto onItsWay = m_meetingVoicesOnTheirWay.constFind(path); onItsWay != m_meetingVoicesOnTheirWay.cend())
        return *onItsWay;
    QByteArray bytes;
    if (!readRegularFile(path, kStoreFileLimit, bytes))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return {};
    std::vector<SpeakerVoice> voices;
    for (const QJsonValue& value : document.array()) {
        auto voice = SpeakerVoice::fromJson(value);
        if (!voice)
            return {}; // a damaged file counts as no voices at all
        voices.push_back(std::move(*voice));
    }
    return voices;
}

QString VoiceLibrary::meetingVoicesPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("voices.json"));
}

// Waiting removals are stored as empty lists and do not count; only voices yet to be written do.
bool VoiceLibrary::meetingVoicesOnTheirWay() const
{
    return std::ranges::any_of(m_meetingVoicesOnTheirWay, [](const std::vector<SpeakerVoice>& v) { return !v.empty(); });
}

} // namespace kavu
