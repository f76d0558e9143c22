/*
 * Keeps one conversation per key in memory and each in its own JSON file, named after the key and
 * holding the key inside. The constructor reads the folder and then moves chats from "#" keys to
 * "project:" keys. Later changes go to memory first and then through save, which queues the write;
 * landed takes in the outcomes and keeps m_unsaved and the retry timer in step. m_held and
 * m_unopenable list paths whose content could not be read: save does not write over such a file,
 * and clear does not delete it.
 */
#include "SeriesChatStore.h"

#include "foundation/TextUnits.h"

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>

namespace kavu {

namespace {

// Added after ".json", so the file's suffix is no longer "json" and the next load passes over it.
const QString kUnreadable = QStringLiteral(".unreadable");

struct ChatFile {
    QString key;
    std::vector<ChatMessage> messages;
};

// A single bad message rejects the file. Dropping just that message would let the next save write
// the conversation back without it.
std::optional<ChatFile> decode(const QByteArray& bytes, const QDateTime& loadedAt)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue key = document.object().value(QStringLiteral("key"));
    const QJsonValue messages = document.object().value(QStringLiteral("messages"));
    if (!key.isString() || !messages.isArray())
        return std::nullopt;
    ChatFile file{key.toString(), {}};
    for (const QJsonValue value : messages.toArray()) {
        auto message = ChatMessage::fromJson(value, loadedAt);
        if (!message)
            return std::nullopt;
        file.messages.push_back(std::move(*message));
    }
    return file;
}

// Only the first code point counts, so a letter followed by combining accents passes and stays
// whole in the file name.
bool startsWithLetterOrNumber(QStringView cluster)
{
    const QList<uint> points = cluster.toUcs4();
    return !points.isEmpty() && QChar::isLetterOrNumber(char32_t(points.first()));
}

} // namespace

SeriesChatStore::SeriesChatStore(TelemetrySink& telemetry, const QString& root, const Clock& clock, QObject* parent)
    : QObject(parent), m_telemetry(telemetry), m_clock(clock), m_folder(root + QStringLiteral("/series"))
{
    load();
    convertFormerKeys();
}

void SeriesChatStore::flush()
{
    m_writer.flush();
}

// The readable part can be the same for different keys: "a/b" and "a:b" both give "a-b", as do
// long keys that differ only after 40 graphemes. The eight hex digits, from a hash of the full
// key, tell them apart. load compares file names with this result, so changing the scheme would
// leave existing chats unloaded.
QString SeriesChatStore::fileName(const QString& key)
{
    QString name;
    forEachGrapheme(firstGraphemes(key, 40), [&](QStringView cluster) {
        name += startsWithLetterOrNumber(cluster) ? cluster.toString() : QStringLiteral("-");
    });
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return name + u'-' + QString::fromLatin1(digest.left(4).toHex()) + QStringLiteral(".json");
}

QString SeriesChatStore::url(const QString& key) const
{
    return m_folder + u'/' + fileName(key);
}

void SeriesChatStore::load()
{
    const QDir dir(m_folder);
    if (!dir.exists())
        return;
    // Hidden and system entries and folders are listed too, so whatever occupies a ".json" name is
    // tried and, if unreadable, its path is remembered.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != u"json")
            continue;
        const QString path = entry.absoluteFilePath();
        QByteArray bytes;
        if (const auto read = readRegularFile(path, kStoreFileLimit, bytes); !read) {
            // Its content was never seen: left in place, nothing written
            // over it or beside it while it is there.
            logWarning(QStringLiteral("%1 no se pudo leer (%2); no se escribirá encima").arg(entry.fileName(), read.error().message));
            m_unopenable.insert(path);
            continue;
        }
        if (auto chat = decode(bytes, m_clock.now())) {
            // Only the key's own file is its chat; another one holding the
            // key (a sync tool's conflict copy) would hide it.
            if (entry.fileName() != fileName(chat->key)) {
                logWarning(QStringLiteral("%1 guarda el chat de otro archivo (%2); se deja como está")
                               .arg(entry.fileName(), fileName(chat->key)));
                continue;
            }
            m_chats[chat->key] = std::move(chat->messages);
            continue;
        }
        // If the move fails, the path is marked as held, and save tries the move again before it
        // writes there.
        if (auto moved = moveNoReplace(path, path + kUnreadable); !moved) {
            logWarning(QStringLiteral("%1 no se pudo leer ni apartar (%2); no se escribirá encima").arg(entry.fileName(), moved.error().message));
            m_held.insert(path);
        }
    }
}

void SeriesChatStore::convertFormerKeys()
{
    // Collected first because the loop below adds and erases entries of m_chats, which must not
    // happen while iterating over it.
    std::vector<QString> former;
    for (const auto& [key, messages] : m_chats) {
        if (key.startsWith(u'#'))
            former.push_back(key);
    }
    for (const QString& oldKey : former) {
        // "#alfa" becomes "project:alfa". If a chat with the new key exists already, the old one
        // stays under its old key and neither is overwritten.
        const QString newKey = QStringLiteral("project:") + oldKey.mid(1);
        if (m_chats.contains(newKey))
            continue;
        m_chats[newKey] = std::move(m_chats[oldKey]);
        m_chats.erase(oldKey);
        // The old file goes only once the new one is on disk.
        save(newKey);
        // Waits so that m_unsaved reflects this write before the test below. If the write failed,
        // the old file stays, and the next start can load it and convert it again.
        m_writer.flush();
        if (!m_unsaved.contains(newKey) && !m_held.contains(url(oldKey)))
            QFile::remove(url(oldKey));
    }
}

// Returns a copy, which lets save hand a conversation to the writer's thread while append goes on
// changing the original.
std::vector<ChatMessage> SeriesChatStore::messages(const QString& key) const
{
    const auto it = m_chats.find(key);
    return it == m_chats.end() ? std::vector<ChatMessage>{} : it->second;
}

void SeriesChatStore::append(const ChatMessage& message, const QString& key)
{
    retryFailedSaves();
    m_chats[key].push_back(message);
    emit changed();
    save(key);
}

// The sum starts as nothing, not zero, so a conversation without usage figures can be told from
// one whose figures add up to zero.
std::optional<ClaudeUsage> SeriesChatStore::usage(const QString& key) const
{
    std::optional<ClaudeUsage> sum;
    for (const ChatMessage& message : messages(key)) {
        if (message.usage)
            sum = sum ? *sum + *message.usage : *message.usage;
    }
    return sum;
}

void SeriesChatStore::clear(const QString& key)
{
    // A write on its way would bring the file back after its removal.
    m_writer.forget(key);
    m_writer.flush();
    m_chats.erase(key);
    // Must come before the retry at the end: a key still in the set would be saved again, and its
    // file would return with an empty message list.
    m_unsaved.remove(key);
    updateRetryTimer();
    emit changed();
    // A file we could not read holds no conversation we know; keep it.
    if (!m_held.contains(url(key)) && !m_unopenable.contains(url(key)))
        QFile::remove(url(key));
    retryFailedSaves();
}

// The pending set stays in memory and is not part of the chat files. Setting the same one again
// emits nothing, though failed saves are still retried.
void SeriesChatStore::setPending(const QSet<QString>& pending)
{
    retryFailedSaves();
    if (pending == m_pending)
        return;
    m_pending = pending;
    emit changed();
}

void SeriesChatStore::retryFailedSaves()
{
    // A copy: each save updates the set.
    const QSet<QString> keys = m_unsaved;
    // Reported when they first failed; a retry that fails again stays quiet.
    for (const QString& key : keys)
        save(key, false);
}

// One timer serves all keys: with two chats unsaved, writing the first leaves it on, and it is
// told of success only when the set is empty.
void SeriesChatStore::updateRetryTimer()
{
    if (m_unsaved.isEmpty())
        m_retry.succeeded();
    else
        m_retry.failed();
}

// Serves both a write that failed on the writer and a save refused before it was queued. A quiet
// failure still keeps the key in m_unsaved, so it goes on being retried.
void SeriesChatStore::recordFailure(const QString& key, const QString& why, bool report)
{
    if (report) {
        logWarning(QStringLiteral("no se pudo guardar el chat de la serie: %1").arg(why));
        m_telemetry.error(QStringLiteral("chat_save"), why);
    }
    m_unsaved.insert(key);
    updateRetryTimer();
}

void SeriesChatStore::landed(std::vector<FileWriter::Outcome> outcomes)
{
    for (const FileWriter::Outcome& outcome : outcomes) {
        if (outcome.error) {
            recordFailure(outcome.key, *outcome.error, outcome.report);
        } else {
            m_unsaved.remove(outcome.key);
            updateRetryTimer();
        }
    }
}

// Settles on this thread whether the path may be written, and only then queues the write. A
// refusal leaves the conversation in memory and marks the key unsaved.
void SeriesChatStore::save(const QString& key, bool reportFailure)
{
    const QString path = url(key);
    auto fail = [&](const QString& why) {
        // An earlier write on its way no longer decides.
        m_writer.forget(key);
        recordFailure(key, why, reportFailure);
    };
    if (m_unopenable.contains(path)) {
        // exists() follows links and is false for a link whose target is gone, so the second test
        // makes such a link count as occupying the path.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return fail(QStringLiteral("%1 no se pudo abrir; no se escribe encima").arg(QFileInfo(path).fileName()));
        m_unopenable.remove(path);
    }
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("no se pudo crear la carpeta %1").arg(m_folder));
    // A file that was moved aside or has vanished since loading frees the path. Otherwise the save
    // is refused, and each retry tries the move again.
    if (m_held.contains(path)) {
        if (QFileInfo::exists(path)) {
            if (auto moved = moveNoReplace(path, path + kUnreadable); !moved)
                return fail(QStringLiteral("%1 no se pudo leer ni apartar (%2); no se escribe encima")
                                .arg(QFileInfo(path).fileName(), moved.error().message));
        }
        m_held.remove(path);
    }
    // Encoded and written on the writer's thread; a long conversation with
    // its sources is no small file.
    m_writer.add(key, [path, key, chat = messages(key)]() {
        // Works only on the captured copies, never on the store. Each write holds the full
        // conversation, so a later one for the same key includes all that an earlier one had.
        QJsonArray list;
        for (const ChatMessage& message : chat)
            list.append(message.toJson());
        // The key is stored in full because the file name cannot be turned back into it.
        const QJsonObject object{{QStringLiteral("key"), key}, {QStringLiteral("messages"), list}};
        return writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
    }, reportFailure);
}

} // namespace kavu
