/*
 * Turns watchdog hangs and the crash an earlier run left into payloads for the subscribers. The
 * first subscribe() takes the pending crash, installs the crash marker and starts the watchdog, in
 * that order; later calls only add a subscriber.
 */
#include "LinuxDiagnostics.h"

#include "CrashMarker.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavu {

LinuxDiagnostics::LinuxDiagnostics(QString markerPath, QObject* parent)
    : QObject(parent)
    , m_markerPath(std::move(markerPath))
{
    connect(&m_watchdog, &HangWatchdog::hangDetected, this, [this](double seconds) {
        const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("duration"), seconds}}).toJson(QJsonDocument::Compact);
        DiagnosticPayload payload;
        payload.hangs = std::vector<HangDiagnostic>{{seconds, json}};
        deliver({payload});
    });
}

void LinuxDiagnostics::subscribe(Subscriber subscriber)
{
    m_subscribers.push_back(std::move(subscriber));
    // The pending crash is handed over once, during the first call, so later subscribers hear of
    // hangs but not of that crash.
    if (m_started)
        return;
    m_started = true;
    // Read the last run's marker before this run could write a new one.
    const std::optional<CrashDiagnostic> crash = CrashMarker::takePending(m_markerPath);
    QDir().mkpath(QFileInfo(m_markerPath).absolutePath());
    CrashMarker::install(m_markerPath);
    m_watchdog.start();
    // Delivered last, so the marker and the watchdog are already in place while the subscriber
    // runs.
    if (crash) {
        DiagnosticPayload payload;
        payload.crashes = std::vector<CrashDiagnostic>{*crash};
        deliver({payload});
    }
}

void LinuxDiagnostics::deliver(std::vector<DiagnosticPayload> payloads)
{
    for (const Subscriber& subscriber : m_subscribers)
        subscriber(payloads);
}

} // namespace kavu
