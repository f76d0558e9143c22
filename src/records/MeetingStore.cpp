#include "MeetingStore.h"
#include "MeetingStorePreload.h"

#include "foundation/AppLanguage.h"
#include "foundation/BackgroundWork.h"
#include "foundation/DataFolder.h"
#include "foundation/ErrorText.h"
#include "foundation/Log.h"
#include "foundation/ThreadHeaps.h"

#include <QDir>
#include <QDirListing>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <numeric>
#include <thread>

namespace kavu {

namespace {

const QString kMeetingFile = QStringLiteral("meeting.json");

// Qt has no medium date style: the long one without its weekday and with the
// month name shortened reads as one ("Jan 5, 2024").
QString abbreviatedDateFormat(const QLocale& locale)
{
    static const QRegularExpression weekday(QStringLiteral("^d{3,4}[,\\s]*|[,\\s]*d{3,4}$"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format;
}

QString defaultTitle(const QString& appName, const QDateTime& now)
{
    const QLocale locale = AppLanguage::locale();
    const QDateTime local = now.toLocalTime();
    return appName + QStringLiteral(" · ") + locale.toString(local, abbreviatedDateFormat(locale)) + QStringLiteral(", ")
        + locale.toString(local, locale.timeFormat(QLocale::ShortFormat));
}

// One folder's meeting file, read and decoded; any thread. The meeting is
// made on the decoding thread, in that thread's memory.
struct Decoded {
    enum class Kind { absent, unreadable, read };
    Kind kind = Kind::absent;
    QString error;
    std::unique_ptr<Meeting> meeting;
    // The file as it was just before it was read: a change after it shows
    // as another stamp, so what is made of this meeting is never taken for
    // what is made of the file written since.
    std::optional<FileStamp> stamp = std::nullopt;
    // What the load's one-thread part asks of the meeting, taken while it is
    // still in the decoding thread's cache.
    qint64 startedAt = 0; // milliseconds since the epoch
    bool idIsFolder = false;
    bool unfinished = false;
};

// What one decoding thread keeps from file to file.
struct DecodeBuffers {
    SimdJsonParser parser;
    QByteArray bytes;
    Transcript::Blocks blocks;
};

bool isInterrupted(MeetingStatus status)
{
    return status == MeetingStatus::recording || status == MeetingStatus::transcribing
        || status == MeetingStatus::summarizing;
}

Decoded decodeFolder(const QString& folder, const QString& name, DecodeBuffers& buffers)
{
    // Read with the parser's padding spare, so it parses in place.
    const QString path = folder + u'/' + kMeetingFile;
    QString error;
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!readPaddedFile(path, buffers.bytes, &error)) {
        // No meeting here: no such file, an entry that is no folder, or a
        // folder by the file's name. Any other failure is a meeting that
        // could not be read.
        struct stat info {};
        const bool absent = ::stat(QFile::encodeName(path).constData(), &info) != 0
            ? errno == ENOENT || errno == ENOTDIR
            : S_ISDIR(info.st_mode);
        if (absent)
            return {};
        return {Decoded::Kind::unreadable, error, nullptr};
    }
    auto meeting = Meeting::decode(buffers.bytes, buffers.parser, &buffers.blocks);
    if (!meeting)
        return {Decoded::Kind::unreadable, meeting.error().message, nullptr};
    Decoded out{Decoded::Kind::read, {}, std::make_unique<Meeting>(std::move(*meeting)), stamp};
    out.startedAt = out.meeting->startedAt.toMSecsSinceEpoch();
    out.idIsFolder = out.meeting->id == name;
    out.unfinished = !out.meeting->endedAt || isInterrupted(out.meeting->status);
    return out;
}

bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

// A meeting a crash left unfinished: it ends when its audio was last written,
// and its processing counts as failed. In memory only.
void repair(Meeting& meeting, const QString& folder)
{
    if (!meeting.endedAt) {
        std::optional<QDateTime> latest;
        for (const auto* name : {"mic.wav", "system.wav"}) {
            const QDateTime modified = QFileInfo(folder + u'/' + QLatin1StringView(name)).lastModified(QTimeZone::UTC);
            if (modified.isValid() && (!latest || modified > *latest))
                latest = modified;
        }
        meeting.endedAt = latest.value_or(meeting.startedAt);
    }
    if (isInterrupted(meeting.status)) {
        meeting.status = MeetingStatus::failed;
        meeting.statusDetail = tr("Interrumpida al cerrar la app. Usa “Procesar de nuevo”.");
    }
}

// Every folder's name under `folder`, in name order, and its meeting file
// read and decoded, on `threads` threads (0: one per core); any thread.
struct Listing {
    QStringList names;
    std::vector<Decoded> decoded;
    // One empty meeting per name, for the store's list to be made of: made
    // while the files are decoded, as it is new memory (3.6 MB at 3,000
    // meetings) whose page faults alone take 10 ms.
    std::vector<Meeting> places;
};

Listing decodeAll(const QString& folder, int loadThreads)
{
    Listing out;
    for (const auto& entry : QDirListing(folder, QDirListing::IteratorFlag::IncludeHidden))
        out.names.append(entry.fileName());
    // The listing's own order is arbitrary; meetings that start together keep
    // this one at every launch.
    out.names.sort();

    std::vector<Decoded>& decoded = out.decoded;
    decoded.resize(size_t(out.names.size()));
    const auto decodeOne = [&](size_t i, DecodeBuffers& buffers) {
        const QString& name = out.names.at(qsizetype(i));
        decoded[i] = decodeFolder(folder + u'/' + name, name, buffers);
    };
    const int threads = loadThreads > 0 ? loadThreads : QThread::idealThreadCount();
    if (threads <= 1 || decoded.size() < 2) {
        DecodeBuffers buffers;
        for (size_t i = 0; i < decoded.size(); ++i)
            decodeOne(i, buffers);
        out.places.resize(decoded.size());
    } else {
        const BulkAllocation bulk;
        std::atomic<size_t> next{0};
        std::vector<std::jthread> workers;
        const size_t count = std::min(size_t(threads), decoded.size());
        for (size_t t = 0; t < count; ++t) {
            workers.emplace_back([&] {
                DecodeBuffers buffers;
                for (size_t i = next++; i < decoded.size(); i = next++) {
                    BulkAllocation::adviseHugePages();
                    decodeOne(i, buffers);
                }
            });
        }
        out.places.resize(decoded.size());
    }
    return out;
}

// The one preload of the program, until a store takes it.
struct Preload {
    QString folder;
    std::future<Listing> listing;
};
std::mutex preloadMutex;
std::optional<Preload> preloaded;
int taken = 0;

std::optional<std::future<Listing>> takePreload(const QString& folder)
{
    const std::lock_guard lock(preloadMutex);
    if (!preloaded || preloaded->folder != folder)
        return std::nullopt;
    std::future<Listing> listing = std::move(preloaded->listing);
    preloaded.reset();
    ++taken;
    return listing;
}

} // namespace

int preloadsTaken()
{
    const std::lock_guard lock(preloadMutex);
    return taken;
}

QString MeetingStore::rootURL()
{
    return DataFolder::root();
}

QString MeetingStore::resolveRoot(const QString& dataHome)
{
    return DataFolder::resolve(dataHome);
}

// Writes meeting files one after another on a thread of its own: an fsync
// can take a tenth of a second, too long for the interface thread. A meeting
// saved again before its turn is written once, in its newest form.
MeetingStore::MeetingStore(const QString& root, const Clock& clock, QObject* parent, int loadThreads)
    : QObject(parent)
    , m_clock(clock)
    , m_loadThreads(loadThreads)
    , m_meetingsFolder(QDir(root).filePath(QStringLiteral("meetings")))
    , m_writer(std::make_unique<FileWriter>(QStringLiteral("la reunión"), [this](std::vector<FileWriter::Outcome> outcomes) { landed(std::move(outcomes)); }))
{
    // A failure here shows as an empty store; create() reports its own.
    QDir().mkpath(m_meetingsFolder);
    load();
}

void MeetingStore::flush()
{
    m_writer->flush();
}

void MeetingStore::landed(std::vector<FileWriter::Outcome> outcomes)
{
    for (const FileWriter::Outcome& outcome : outcomes)
        recordWrite(outcome.key, outcome.error, outcome.report);
    if (!writing())
        emit writesLanded();
}

void preloadMeetings(const QString& root)
{
    const QString folder = QDir(root).filePath(QStringLiteral("meetings"));
    const std::lock_guard lock(preloadMutex);
    if (preloaded)
        return;
    preloaded = Preload{folder, std::async(std::launch::async, [folder] { return decodeAll(folder, 0); })};
}

void MeetingStore::load()
{
    // Reading and decoding run in parallel, maybe already under way since
    // the start; everything that writes or logs stays here, in name order,
    // as a one-thread load would do it.
    std::optional<std::future<Listing>> early = m_loadThreads == 0 ? takePreload(m_meetingsFolder) : std::nullopt;
    Listing listing = early ? early->get() : decodeAll(m_meetingsFolder, m_loadThreads);
    const QStringList& names = listing.names;
    std::vector<Decoded>& decoded = listing.decoded;

    std::vector<Loaded> loaded;
    loaded.reserve(decoded.size());
    int unreadable = 0;
    // Folder names are unique: where every id is its folder's name, as Kavu
    // writes them, no id repeats.
    bool idsAreFolders = true;
    for (size_t i = 0; i < decoded.size(); ++i) {
        Decoded& entry = decoded[i];
        if (entry.kind == Decoded::Kind::absent)
            continue;
        const QString& name = names[qsizetype(i)];
        m_claimedFolders.insert(name);
        if (entry.kind == Decoded::Kind::unreadable) {
            logWarning(QStringLiteral("no se pudo leer una reunión: %1: %2")
                           .arg(m_meetingsFolder + u'/' + name + u'/' + kMeetingFile, entry.error));
            ++unreadable;
            continue;
        }
        loaded.push_back({*entry.meeting, name, entry.startedAt});
        if (entry.stamp)
            m_loadedStamps.insert(name, *entry.stamp);
        idsAreFolders = idsAreFolders && entry.idIsFolder;
    }
    if (!idsAreFolders)
        giveDuplicatesFreshIds(loaded);
    // After the fresh ids were saved: the repair is never written.
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i].kind == Decoded::Kind::read && decoded[i].unfinished)
            repair(*decoded[i].meeting, m_meetingsFolder + u'/' + names[qsizetype(i)]);
    }
    // Saves and deletes go where the file was found, whatever id it holds.
    // The meetings were made on other threads and are cold here: the ids are
    // read from them only where some differ from their folders' names, and
    // the folders come in name order, so each insert lands at the end.
    for (const Loaded& entry : loaded)
        m_loadedFolders.emplace_hint(m_loadedFolders.end(), idsAreFolders ? entry.folder : entry.meeting.id, entry.folder);

    // Newest first, each meeting moved once, into a place made ready.
    std::vector<size_t> order(loaded.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::ranges::stable_sort(order, [&](size_t a, size_t b) {
        return loaded[a].startedAt > loaded[b].startedAt;
    });
    std::vector<Meeting>& places = listing.places;
    for (size_t k = 0; k < order.size(); ++k)
        places[k] = std::move(loaded[order[k]].meeting);
    places.resize(order.size());
    m_meetings = std::move(places);
    // What the moves left lies in the workers' memory, cold: freeing it here
    // took the interface thread 8 ms at 3,000 meetings.
    loaded.clear();
    releaseInBackground(std::move(listing.decoded));
    emit meetingsChanged();

    // The singular is written out: Spanish, the source, has no plural table.
    if (unreadable == 1)
        setSaveError(kavu::tr("1 reunión no se pudo leer. Sigue en la carpeta de Kavu."));
    else if (unreadable > 1)
        setSaveError(kavu::tr("%1 reuniones no se pudieron leer. Siguen en la carpeta de Kavu.").arg(unreadable));
}

void MeetingStore::giveDuplicatesFreshIds(std::vector<Loaded>& loaded)
{
    // The file in the folder named after the id keeps it; else the first
    // folder in name order does.
    QHash<QString, size_t> owner;
    owner.reserve(qsizetype(loaded.size()));
    for (size_t i = 0; i < loaded.size(); ++i) {
        const auto [it, inserted] = owner.tryEmplace(loaded[i].meeting.id, i);
        if (!inserted && loaded[i].folder == loaded[i].meeting.id)
            *it = i;
    }
    if (size_t(owner.size()) == loaded.size())
        return;
    QSet<QString> used;
    used.reserve(qsizetype(loaded.size()));
    for (const auto& entry : loaded)
        used.insert(entry.meeting.id);
    for (size_t i = 0; i < loaded.size(); ++i) {
        Meeting& meeting = loaded[i].meeting;
        if (owner.value(meeting.id) == i)
            continue;
        // A copy of another meeting's file: it becomes a meeting of its own,
        // named after its folder, so saving it never writes over the other.
        const QString& folder = loaded[i].folder;
        QString fresh = folder;
        for (int n = 2; used.contains(fresh); ++n)
            fresh = folder + u'-' + QString::number(n);
        used.insert(fresh);
        logWarning(QStringLiteral("la reunión de la carpeta %1 repetía el id %2; ahora es %3").arg(folder, meeting.id, fresh));
        meeting.id = fresh;
        m_loadedStamps.remove(folder);
        const auto written = meeting.encode().transform_error([](const auto& error) { return FileError{error.message}; })
            .and_then([&](const QByteArray& bytes) {
                return writeFileAtomically(m_meetingsFolder + u'/' + folder + u'/' + kMeetingFile, bytes);
            });
        if (!written) {
            // Kept under its new id in memory; written again later.
            m_unsaved.insert(fresh);
            m_retry.failed();
            setSaveError(kavu::tr("No se pudo guardar la reunión en el disco: %1").arg(written.error().message), true);
        }
    }
}

std::expected<QString, FileError> MeetingStore::folderOf(const QString& id) const
{
    if (const auto found = m_loadedFolders.find(id); found != m_loadedFolders.end())
        return found->second;
    if (!isPlainFolderName(id))
        return std::unexpected(FileError{kavu::tr("“%1” no es un nombre de carpeta válido").arg(id)});
    if (m_claimedFolders.contains(id))
        return std::unexpected(FileError{kavu::tr("la carpeta “%1” es de otra reunión").arg(id)});
    return id;
}

std::optional<QString> MeetingStore::folderPath(const QString& id) const
{
    const auto folder = folderOf(id);
    if (!folder)
        return std::nullopt;
    return m_meetingsFolder + u'/' + *folder;
}

void MeetingStore::setSaveError(const QString& text, bool fromWrite)
{
    m_saveError = text;
    m_saveErrorFromWrite = fromWrite;
    emit saveErrorChanged();
}

std::optional<Meeting> MeetingStore::meeting(const QString& id) const
{
    const auto found = std::ranges::find(m_meetings, id, &Meeting::id);
    if (found == m_meetings.end())
        return std::nullopt;
    return *found;
}

std::expected<Meeting, FileError> MeetingStore::create(const QString& appName)
{
    const QDateTime now = m_clock.now();
    const QString base = QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));

    const QDir meetings(m_meetingsFolder);
    // An id the list or a loaded file already uses is taken too, or the new
    // meeting would share that meeting's folder.
    const auto taken = [&](const QString& candidate) {
        const QFileInfo item(meetings.filePath(candidate));
        return item.exists() || item.isSymLink() || m_loadedFolders.contains(candidate)
            || std::ranges::contains(m_meetings, candidate, &Meeting::id);
    };
    QString candidate = base;
    for (int n = 2; taken(candidate); ++n)
        candidate = base + u'-' + QString::number(n);

    QDir().mkpath(m_meetingsFolder);
    if (::mkdir(QFile::encodeName(meetings.filePath(candidate)).constData(), 0777) != 0) {
        const int code = errno;
        return std::unexpected(FileError{ErrorText::file(code, QString::fromLocal8Bit(std::strerror(code)),
                                                         meetings.filePath(candidate))});
    }

    Meeting meeting;
    meeting.id = candidate;
    meeting.title = defaultTitle(appName, now);
    meeting.appName = appName;
    meeting.startedAt = now;
    meeting.status = MeetingStatus::recording;
    save(meeting);
    return meeting;
}

void MeetingStore::save(const Meeting& meeting)
{
    if (auto found = std::ranges::find(m_meetings, meeting.id, &Meeting::id); found != m_meetings.end())
        *found = meeting;
    else
        m_meetings.insert(m_meetings.begin(), meeting);
    emit meetingChanged(meeting.id);
    emit meetingsChanged();
    write(meeting, true);
}

std::optional<FileStamp> MeetingStore::loadedStamp(const QString& id) const
{
    const auto folder = m_loadedFolders.find(id);
    if (folder == m_loadedFolders.end())
        return std::nullopt;
    const auto stamp = m_loadedStamps.constFind(folder->second);
    return stamp == m_loadedStamps.cend() ? std::nullopt : std::optional<FileStamp>(*stamp);
}

void MeetingStore::write(const Meeting& meeting, bool report)
{
    // Its file is about to differ from the one loaded.
    if (const auto folder = m_loadedFolders.find(meeting.id); folder != m_loadedFolders.end())
        m_loadedStamps.remove(folder->second);
    // Never creates the folder: a meeting whose folder is gone stays unsaved.
    const auto folder = folderOf(meeting.id);
    if (!folder) {
        // An earlier write still on its way no longer decides.
        const bool wasWriting = m_writer->writing(meeting.id);
        m_writer->forget(meeting.id);
        recordWrite(meeting.id, folder.error().message, report);
        if (wasWriting && !writing())
            emit writesLanded();
        return;
    }
    m_writer->add(meeting.id, [path = m_meetingsFolder + u'/' + *folder + u'/' + kMeetingFile, meeting] {
        return meeting.encode()
            .transform_error([](const auto& error) { return FileError{error.message}; })
            .and_then([&](const QByteArray& bytes) { return writeFileAtomically(path, bytes); });
    }, report);
}

void MeetingStore::recordWrite(const QString& id, const std::optional<QString>& error, bool report)
{
    if (!error) {
        m_unsaved.remove(id);
        if (m_unsaved.isEmpty()) {
            m_retry.succeeded();
            if (m_saveError && m_saveErrorFromWrite) {
                m_saveError.reset();
                m_saveErrorFromWrite = false;
                emit saveErrorChanged();
            }
        }
        return;
    }
    m_unsaved.insert(id);
    m_retry.failed();
    const QString text = kavu::tr("No se pudo guardar la reunión en el disco: %1").arg(*error);
    // Reported when it first failed; a retry that fails as before stays quiet.
    if (report || m_saveError != text)
        setSaveError(text, true);
}

void MeetingStore::retryFailedSaves()
{
    const QSet<QString> ids = m_unsaved;
    for (const QString& id : ids) {
        const auto found = std::ranges::find(m_meetings, id, &Meeting::id);
        if (found == m_meetings.end()) {
            m_unsaved.remove(id);
            continue;
        }
        write(*found, false);
    }
    if (m_unsaved.isEmpty())
        m_retry.succeeded();
}

void MeetingStore::remove(const QString& id)
{
    // A write still on its way would land in a folder being moved.
    flush();
    const auto trashed = folderOf(id).and_then([&](const QString& folder) -> std::expected<void, FileError> {
        // The voice samples are other people's voices: they are deleted, not
        // kept in the Trash, even when the move below fails. A missing file
        // is no failure.
        QFile::remove(m_meetingsFolder + u'/' + folder + QStringLiteral("/voices.json"));
        QFile item(m_meetingsFolder + u'/' + folder);
        if (!item.exists())
            return std::unexpected(
                FileError{ErrorText::file(ENOENT, QString::fromLocal8Bit(std::strerror(ENOENT)), item.fileName())});
        if (!item.moveToTrash())
            return std::unexpected(FileError{ErrorText::file(errno, item.errorString(), item.fileName())});
        return {};
    });
    if (!trashed) {
        setSaveError(kavu::tr("No se pudo mover la reunión a la Papelera: %1").arg(trashed.error().message));
        return;
    }
    if (std::erase_if(m_meetings, [&](const Meeting& meeting) { return meeting.id == id; }) > 0) {
        emit meetingChanged(id);
        emit meetingsChanged();
    }
}

} // namespace kavu
