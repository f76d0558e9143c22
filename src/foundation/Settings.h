#pragma once

#include "SaveRetry.h"
#include "SerialQueue.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavu {

// The user's settings: one JSON file in the XDG config folder, read once and
// written whole, off the caller's thread, after every change. Booleans,
// numbers and texts stay apart: a key that is absent, or holds a value of
// another type, reads as nothing (or as the caller's default).
class Settings {
public:
    explicit Settings(QString path);

    // The process-wide settings at $XDG_CONFIG_HOME/Kavu/settings.json.
    static Settings& shared();
    static QString defaultPath();

    QString path() const { return m_path; }

    bool contains(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    std::optional<QString> string(const QString& key) const;
    QString string(const QString& key, const QString& fallback) const { return string(key).value_or(fallback); }
    std::optional<double> number(const QString& key) const;
    double number(const QString& key, double fallback) const { return number(key).value_or(fallback); }
    std::optional<qint64> integer(const QString& key) const;
    qint64 integer(const QString& key, qint64 fallback) const { return integer(key).value_or(fallback); }
    std::optional<QStringList> stringList(const QString& key) const;
    // A dictionary value; nothing when absent or of another type.
    std::optional<QJsonObject> object(const QString& key) const;

    void setBool(const QString& key, bool value) { set(key, value); }
    void setString(const QString& key, const QString& value) { set(key, value); }
    void setNumber(const QString& key, double value) { set(key, value); }
    void setInteger(const QString& key, qint64 value) { set(key, value); }
    void setStringList(const QString& key, const QStringList& value);
    void setObject(const QString& key, const QJsonObject& value) { set(key, value); }
    void remove(const QString& key);

    // Why nothing is written this run, the file being left as it is: it
    // could not be read, or was damaged and could not be moved aside.
    // Changes then hold only until the process ends.
    std::optional<QString> readOnlyReason() const;

    // The last failed write, if the latest write failed.
    std::optional<QString> lastError() const;
    // Waits for the writes of every change so far.
    void flush();

    // A failed write is tried again every SaveRetry::kInterval and before
    // quit, so a change made while the disk was full is not lost.
    void retryFailedSave();
    const QTimer& retryTimer() const { return m_retry.timer(); }

private:
    void set(const QString& key, const QJsonValue& value);
    void load();
    void saveLocked(bool report = true);
    // On the writer's thread: the values as they are now, to the file.
    void write();

    QString m_path;
    mutable QMutex m_mutex;
    QJsonObject m_values;
    // Set when the file could not be read nor moved aside: why.
    std::optional<QString> m_readOnly;
    std::optional<QString> m_lastError;
    bool m_writeWaiting = false;
    bool m_reportNext = false;
    SaveRetry m_retry{[this] { retryFailedSave(); }};
    // Last: its end runs the writes handed over, which use what is above.
    // Writes go off the caller's thread: an fsync on a busy disk can hold
    // a settings page for a tenth of a second.
    SerialQueue m_writer{QStringLiteral("kavu.settings")};
};

} // namespace kavu
