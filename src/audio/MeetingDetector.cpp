/*
 * Asks the audio server which processes record, matches their binary names against a table of
 * prefixes and publishes the call application found. Timer ticks go through poll(), which waits
 * until the same reading has come back often enough; refresh() skips that wait. Both end in
 * publish(), which signals only a change. The candidate and its streak carry over from one reading
 * to the next and have no lock, so all calls belong on the detector's own thread.
 */
#include "MeetingDetector.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>

namespace kavu {

MeetingDetector::MeetingDetector(AudioServer& server, std::vector<KnownApp> table, QObject* parent)
    : QObject(parent), m_server(server), m_table(std::move(table))
{
}

const std::vector<KnownApp>& MeetingDetector::knownApps()
{
    // Binary names these applications run under on Linux, the browsers'
    // included: a browser that captures the microphone is taken for a web
    // meeting, whatever page uses it.
    static const std::vector<KnownApp> table = {
        {QStringLiteral("zoom"), QStringLiteral("Zoom")},
        {QStringLiteral("teams"), QStringLiteral("Microsoft Teams")}, // teams, teams-for-linux
        {QStringLiteral("CiscoCollabHost"), QStringLiteral("Webex")},
        {QStringLiteral("webex"), QStringLiteral("Webex")},
        {QStringLiteral("slack"), QStringLiteral("Slack Huddle")},
        {QStringLiteral("Discord"), QStringLiteral("Discord")},
        {QStringLiteral("discord"), QStringLiteral("Discord")},
        {QStringLiteral("chrome"), QStringLiteral("Google Meet (Chrome)")},
        {QStringLiteral("msedge"), QStringLiteral("Google Meet (Edge)")},
        {QStringLiteral("brave"), QStringLiteral("Google Meet (Brave)")},
        {QStringLiteral("firefox"), QStringLiteral("Google Meet (Firefox)")}, // firefox, firefox-esr, firefox-bin
        {QStringLiteral("vivaldi"), QStringLiteral("Google Meet (Vivaldi)")},
        {QStringLiteral("opera"), QStringLiteral("Google Meet (Opera)")},
        {QStringLiteral("chromium"), QStringLiteral("Google Meet (Chromium)")},
        {QStringLiteral("zen"), QStringLiteral("Google Meet (Zen)")},
    };
    return table;
}

// The executable's file name, in the form appUsingMicrophone() compares with a client's binary
// name, so a recording in progress doesn't count as a call.
QString MeetingDetector::ownIdentifier()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void MeetingDetector::start(double interval)
{
    if (m_timer)
        m_timer->stop();
    else
        m_timer = new QTimer(this);
    m_timer->setInterval(int(std::lround(interval * 1000)));
    // The timer belongs to this detector, so no tick outlives it.
    disconnect(m_timer, nullptr, this, nullptr);
    // A repeated start() reuses the timer, so the old connection has to go first: with two, each
    // tick would count twice in the streak.
    connect(m_timer, &QTimer::timeout, this, &MeetingDetector::poll);
    m_timer->start();
    // Reading now starts the streak at once: on a fresh detector, a call already under way is
    // published at the first tick, one interval later.
    poll();
}

void MeetingDetector::poll()
{
    const auto reading = appUsingMicrophone(m_server, m_table);
    if (reading == m_candidate) {
        ++m_streak;
    } else {
        m_candidate = reading;
        m_streak = 1;
    }
    // With the counts 2 and 4, the readings A, A publish A; three empty readings then change
    // nothing and the fourth ends the call. If A comes back before that, the streak starts again
    // at 1 and A stays published throughout.
    const int needed = reading ? m_startConfirmations : m_endConfirmations;
    if (m_streak < needed)
        return;
    publish(m_candidate);
}

void MeetingDetector::refresh()
{
    const auto reading = appUsingMicrophone(m_server, m_table);
    m_candidate = reading;
    // Counts the reading as already confirmed, so the next equal poll() doesn't begin a new wait.
    m_streak = m_endConfirmations;
    publish(reading);
}

void MeetingDetector::publish(const std::optional<MeetingApp>& reading)
{
    // Once a streak is long enough, every further equal tick gets here, so this check keeps the
    // signal from repeating.
    if (m_activeMeeting == reading)
        return;
    m_activeMeeting = reading;
    emit activeMeetingChanged();
}

std::optional<MeetingApp> MeetingDetector::appUsingMicrophone(AudioServer& server, const std::vector<KnownApp>& table,
                                                              const QString& own)
{
    const auto clients = server.recordingClients();
    if (!clients)
        return std::nullopt;
    for (const RecordingClient& client : *clients) {
        if (!client.isRunningInput())
            continue;
        if (client.binary.isEmpty() || client.binary == own)
            continue;
        for (const KnownApp& row : table) {
            // The first running client that matches wins, in the server's order. The full binary
            // name is kept, not the prefix: "firefox-esr" matches the row "firefox", and
            // inputDevice() needs the exact name to find the process again.
            if (client.binary.startsWith(row.prefix, Qt::CaseSensitive))
                return MeetingApp{row.name, client.binary};
        }
    }
    return std::nullopt;
}

std::optional<QString> MeetingDetector::inputDevice(AudioServer& server, const QString& bundleID)
{
    const auto clients = server.recordingClients();
    if (!clients)
        return std::nullopt;
    for (const RecordingClient& client : *clients) {
        // A process may have several streams, so the search goes on past those that are stopped or
        // name no source.
        if (client.binary != bundleID || !client.isRunningInput() || client.sourceName.isEmpty())
            continue;
        return client.sourceName;
    }
    return std::nullopt;
}

} // namespace kavu
