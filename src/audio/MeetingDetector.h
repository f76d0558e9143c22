#pragma once

#include "platform/AudioServer.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

namespace kavu {

// The call application found using the microphone.
struct MeetingApp {
    QString name;     // display name from the known-applications table
    QString bundleID; // the process's own identifier (its binary name here)

    bool operator==(const MeetingApp&) const = default;
};

// One row of the known call applications: an identifier prefix and the name
// shown and given to recordings.
struct KnownApp {
    QString prefix;
    QString name;
};

// Notices a call without talking to any conferencing application: it polls
// which processes capture audio input and publishes a known one once the
// same reading came back often enough in a row.
class MeetingDetector : public QObject {
    Q_OBJECT
public:
    explicit MeetingDetector(AudioServer& server, std::vector<KnownApp> table = knownApps(), QObject* parent = nullptr);

    // Identifiers on Linux are process binary names, matched by prefix,
    // case-sensitive.
    static const std::vector<KnownApp>& knownApps();

    const std::optional<MeetingApp>& activeMeeting() const { return m_activeMeeting; }
    int startConfirmations() const { return m_startConfirmations; }
    int endConfirmations() const { return m_endConfirmations; }

    // Polls every `interval` seconds, and once now.
    void start(double interval);
    // Takes one reading and publishes it at once.
    void refresh();
    // One timer tick.
    void poll();

    // One reading; every failure reads as no call. `own` is this
    // application's identifier, never reported.
    static std::optional<MeetingApp> appUsingMicrophone(AudioServer& server,
                                                        const std::vector<KnownApp>& table = knownApps(),
                                                        const QString& own = ownIdentifier());
    // The source the process with exactly this identifier records from.
    static std::optional<QString> inputDevice(AudioServer& server, const QString& bundleID);

    static QString ownIdentifier();

signals:
    void activeMeetingChanged();

private:
    void publish(const std::optional<MeetingApp>& reading);

    AudioServer& m_server;
    std::vector<KnownApp> m_table;
    std::optional<MeetingApp> m_activeMeeting;
    int m_startConfirmations = 2;
    int m_endConfirmations = 4;
    std::optional<MeetingApp> m_candidate;
    int m_streak = 0;
    QTimer* m_timer = nullptr;
};

} // namespace kavu
