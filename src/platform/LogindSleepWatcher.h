#pragma once

#include "SleepWatcher.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

namespace kavu {

// Sleep and wake from logind on the system bus: PrepareForSleep(true) before
// the computer sleeps, PrepareForSleep(false) after it woke. The hold is a
// logind "delay" inhibitor for sleep: logind waits, up to its own limit, until
// the descriptor it handed out is closed. Without a system bus or logind,
// nothing is heard and nothing is held.
class LogindSleepWatcher final : public SleepWatcher {
    Q_OBJECT
public:
    explicit LogindSleepWatcher(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~LogindSleepWatcher() override;

    void hold() override;
    void release() override;
    bool isHolding() const override { return m_wanted; }
    // The inhibitor arrived and is open.
    bool holdsInhibitor() const { return m_inhibitor.isValid(); }

private slots:
    void prepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    bool m_wanted = false;
    // Each hold's request; a reply for an older one is closed at once.
    quint64 m_request = 0;
    QDBusUnixFileDescriptor m_inhibitor;
};

} // namespace kavu
