#pragma once

#include "Notifications.h"
#include "foundation/Clock.h"
#include "foundation/FileWriter.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <expected>
#include <map>
#include <optional>
#include <vector>

namespace kavu {

// Notifications through the freedesktop notification service on the session
// bus. A desktop asks no per-application consent: a server that answers is
// "authorised, alerts on, banners"; none is "denied". Delayed and triggered
// requests are held here and shown when the clock reaches them; given a
// file, they are kept there so they outlive the process.
class DBusNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    static constexpr auto applicationID = "local.kavu.Kavu";

    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), const Clock& clock = Clock::system(),
                               QObject* parent = nullptr);

    QCoro::Task<NotificationSettings> settings() override;
    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<bool> add(NotificationRequest request) override;
    void remove(const QString& identifier) override;
    QCoro::Task<QStringList> pendingIdentifiers() override;
    // Opens the settings of the service that answered the last settings()
    // call (see settingsCommand()).
    bool openSettings() override;

    // The notification service that answers, as it names itself.
    struct Server {
        QString name;
        QString vendor;
    };

    // A notification-settings program and its arguments: the answering
    // service's own when it is one we know, else the desktop's own
    // (XDG_CURRENT_DESKTOP), if found on the path. Empty when no service
    // answers: no settings program brings one up, and another service's
    // would only hide that.
    static QStringList settingsCommand(const QString& desktop, const std::optional<Server>& server);

    // Keeps the held requests in `path` from now on, taking over the ones
    // it already holds; those whose time passed meanwhile are shown now. A
    // file that holds anything else is moved aside whole first; while that
    // fails nothing is written there, and the requests live only in memory.
    void keepPendingIn(const QString& path);

    // Shows every held request due at `now`, dropping those gone stale; the
    // timer calls it.
    void deliverDue(const QDateTime& now);
    size_t pendingCount() const { return m_pending.size(); }

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Pending {
        NotificationRequest request;
        QDateTime due;
    };
    // The held requests of a file as savePending() writes it; why not, for a
    // file holding anything else.
    static std::expected<std::vector<Pending>, QString> decodePending(const QByteArray& bytes);
    // Moves the file Kavu could not use aside, never over another file;
    // false (and it stays held) when that failed.
    bool setFileAside();
    static bool isStale(const NotificationRequest& request, const QDateTime& now);
    static QDateTime dueOf(const NotificationRequest& request, const QDateTime& now);
    QCoro::Task<bool> show(NotificationRequest request);
    QCoro::Task<bool> bodyTakesMarkup();
    void armTimer();
    void savePending();

    QDBusConnection m_bus;
    const Clock& m_clock;
    std::vector<Pending> m_pending;
    std::map<QString, uint> m_shown; // request identifier -> server's id
    std::map<uint, QVariantMap> m_shownInfo; // server's id -> user info
    QString m_file;
    // The file there could not be used and is not moved aside yet: nothing
    // is written under its name.
    bool m_fileHeld = false;
    std::optional<bool> m_markup;
    // The service that answered the last settings() call; none when none did.
    std::optional<Server> m_server;
    QTimer m_timer;
    // The held requests are written off the calling thread: a reminder set
    // or dropped on a click would otherwise wait for the disk.
    FileWriter m_writer;
};

} // namespace kavu
