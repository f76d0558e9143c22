/*
 * Keeps a JSON object in memory and mirrors it to one file. load() fills m_values in the
 * constructor, the getters read it under m_mutex, and set() and remove() change it and call
 * saveLocked(), which hands write() to the m_writer queue. write() copies the values under the
 * lock, writes the file without it, then records the outcome in m_lastError and tells m_retry,
 * whose callback comes back through retryFailedSave(). While m_readOnly is set, changes stay in
 * memory.
 */
#include "Settings.h"

#include "AtomicFile.h"
#include "JsonReader.h"
#include "Log.h"
#include "RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace kavu {

Settings::Settings(QString path)
    : m_path(std::move(path))
{
    load();
}

Settings& Settings::shared()
{
    static Settings settings(defaultPath());
    return settings;
}

QString Settings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Kavu/settings.json");
}

void Settings::load()
{
    QByteArray bytes;
    if (const auto read = readRegularFile(m_path, kSettingsFileLimit, bytes); !read) {
        // No file yet: start empty and writable, so the first change creates it.
        if (read.error().absent)
            return;
        // Unreadable but present: keep it, and never write over it.
        m_readOnly = read.error().message;
        logWarning(QStringLiteral("no se pudieron leer los ajustes: %1").arg(read.error().message));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty file or a valid array counts as damaged too, since only an object can hold keys.
    if (document.isObject()) {
        m_values = document.object();
        return;
    }
    // Damaged: move it aside so the next write cannot destroy it.
    const QFileInfo info(m_path);
    // For settings.json this gives settings.damaged-N.json in the same folder, N being the seconds
    // since the epoch.
    const QString aside = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".damaged-")
        + QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".json");
    if (auto moved = moveNoReplace(m_path, aside); !moved) {
        m_readOnly = moved.error().message;
        logWarning(QStringLiteral("los ajustes están dañados y no se pudieron apartar: %1").arg(moved.error().message));
    } else {
        logWarning(QStringLiteral("los ajustes estaban dañados; se apartaron en %1").arg(aside));
    }
}

bool Settings::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

std::optional<bool> Settings::boolValue(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<QString> Settings::string(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<double> Settings::number(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
}

std::optional<qint64> Settings::integer(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return jsonInteger(m_values.value(key));
}

std::optional<QJsonObject> Settings::object(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    return v.isObject() ? std::optional(v.toObject()) : std::nullopt;
}

std::optional<QStringList> Settings::stringList(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue element : v.toArray()) {
        // One element of another type rejects the whole list: ["a", 1] reads as nothing, while []
        // reads as an empty list.
        if (!element.isString())
            return std::nullopt;
        out.append(element.toString());
    }
    return out;
}

void Settings::setStringList(const QString& key, const QStringList& value)
{
    set(key, QJsonArray::fromStringList(value));
}

void Settings::set(const QString& key, const QJsonValue& value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, value);
    saveLocked();
}

void Settings::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    // Nothing changes for an absent key, so no write is queued.
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    saveLocked();
}

std::optional<QString> Settings::readOnlyReason() const
{
    // Set once, before any other thread sees the settings.
    return m_readOnly;
}

std::optional<QString> Settings::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

void Settings::retryFailedSave()
{
    QMutexLocker lock(&m_mutex);
    saveLocked(false);
}

void Settings::flush()
{
    // The queue runs in order, so this empty work returns only after the writes queued before it.
    // A write that failed counts as run: lastError() tells.
    m_writer.sync([] {});
}

// The caller holds m_mutex, which guards the two flags below and keeps write() from copying the
// values halfway through a change.
void Settings::saveLocked(bool report)
{
    if (m_readOnly) {
        m_lastError = QStringLiteral("el archivo de ajustes no se pudo leer y no se sobrescribe");
        return;
    }
    // A retry that joins a write asked for by a change must not silence it: true || false stays
    // true until write() takes it.
    m_reportNext = m_reportNext || report;
    // One write waiting takes every change made before it runs.
    if (m_writeWaiting)
        return;
    m_writeWaiting = true;
    m_writer.async([this] { write(); });
}

void Settings::write()
{
    QJsonObject values;
    bool report = false;
    {
        QMutexLocker lock(&m_mutex);
        values = m_values;
        report = std::exchange(m_reportNext, false);
        // Cleared together with the copy, so a change made from here on queues another write.
        // Cleared only after the file was written, a change made meanwhile would find the flag set
        // and stay in memory.
        m_writeWaiting = false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const auto written = writeFileAtomically(m_path, QJsonDocument(values).toJson(QJsonDocument::Indented));
    QMutexLocker lock(&m_mutex);
    if (!written) {
        // A retry that fails as before stays quiet.
        if (report || m_lastError != written.error().message)
            logWarning(QStringLiteral("no se pudieron guardar los ajustes: %1").arg(written.error().message));
        m_lastError = written.error().message;
        m_retry.failed();
    } else {
        // With no earlier message left to match, the next failure is logged even if a retry meets
        // it.
        m_lastError.reset();
        m_retry.succeeded();
    }
}

} // namespace kavu
