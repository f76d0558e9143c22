#pragma once

#include "Diagnostics.h"
#include "HangWatchdog.h"

#include <QObject>

#include <vector>

namespace kavu {

// Crash reports from the marker an earlier run left, hang reports from the
// main-thread watchdog.
class LinuxDiagnostics final : public QObject, public DiagnosticsService {
    Q_OBJECT
public:
    explicit LinuxDiagnostics(QString markerPath, QObject* parent = nullptr);
    // Installs the crash handler, hands over a pending crash and starts the
    // watchdog.
    void subscribe(Subscriber subscriber) override;
    HangWatchdog& watchdog() { return m_watchdog; }

private:
    void deliver(std::vector<DiagnosticPayload> payloads);

    QString m_markerPath;
    std::vector<Subscriber> m_subscribers;
    HangWatchdog m_watchdog;
    bool m_started = false;
};

} // namespace kavu
