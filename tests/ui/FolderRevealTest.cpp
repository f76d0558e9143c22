// FolderReveal against a file manager owned by the test on a private session
// bus: the folder is shown selected when the service answers, and the folder
// holding it is opened when nothing (or an error) answers.
#include "model/NotificationServer.h"
#include "ui/library/FolderReveal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace kavu;
using kavu::test::PrivateBus;

namespace {

// Plays the desktop's file manager on the test's bus. The class info sets the interface name under
// which its slots are exported, and QDBusContext lets a slot answer the current call with an
// error.
class FileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    struct Shown {
        QStringList uris;
        QString startupID;
    };
    std::vector<Shown> shown;
    // Makes ShowItems answer with an error after it has recorded the call.
    bool fails = false;

public slots:
    // The call is recorded before any error is sent, so the failing case can still check that the
    // request arrived and what it held.
    void ShowItems(const QStringList& uris, const QString& startupID)
    {
        shown.push_back({uris, startupID});
        if (fails)
            sendErrorReply(QDBusError::Failed, QStringLiteral("no window"));
    }
};

// Stands in for the desktop's handler of file addresses.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // Called by name through QDesktopServices, which is why it has to be a slot.
    void open(const QUrl& url) { opened.push_back(url); }
};

// Whether the service is registered, whether it answers with an error, and the outcome that reveal
// has to report.
struct Case {
    const char* name;
    bool service;
    bool fails;
    FolderReveal::Outcome outcome;
};

} // namespace

// Each round uses fresh recorders and its own pair of bus connections, so the counts of calls and
// opened addresses belong to that case alone.
TEST(FolderReveal, ShowsTheFolderOrOpensItsHolder)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QTemporaryDir dir;
    // The accent and the space make the address need percent-encoding, which a plain ASCII name
    // would not test.
    const QString folder = dir.filePath(QStringLiteral("meetings/Reunión uno"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const std::vector<Case> cases{
        {"a file manager answers", true, false, FolderReveal::Outcome::fileManager},
        {"none is on the bus", false, false, FolderReveal::Outcome::openedFolder},
        {"the file manager fails", true, true, FolderReveal::Outcome::openedFolder},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        FileManager manager;
        manager.fails = c.fails;
        OpenedUrls urls;
        // Takes over file addresses for the round, so the fallback is recorded instead of opening
        // a window on the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
        const QString serverName = QStringLiteral("server-%1").arg(round);
        QDBusConnection serving = bus.connect(serverName);
        if (c.service) {
            // The object is registered before the name, so nobody can find the service while it
            // still has no object to answer.
            ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                               QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }
        QDBusConnection client = bus.connect(QStringLiteral("client-%1").arg(round));
        ASSERT_TRUE(client.isConnected());

        // Empty until the callback runs, which tells "no answer yet" apart from any outcome.
        std::optional<FolderReveal::Outcome> outcome;
        FolderReveal::reveal(folder, client, [&outcome](FolderReveal::Outcome o) { outcome = o; });
        // The wait runs the event loop, which delivers the call to the fake in this same thread
        // and then brings the reply back to the client.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
        EXPECT_EQ(*outcome, c.outcome);

        if (c.service) {
            ASSERT_EQ(manager.shown.size(), 1u);
            // Slashes stay as they are and the rest is encoded as UTF-8, so "Reunión uno" ends as
            // "Reuni%C3%B3n%20uno".
            EXPECT_EQ(manager.shown[0].uris,
                      QStringList{QStringLiteral("file://") + QUrl::toPercentEncoding(folder, "/")});
            EXPECT_EQ(manager.shown[0].startupID, QString());
        } else {
            EXPECT_TRUE(manager.shown.empty());
        }
        if (c.outcome == FolderReveal::Outcome::openedFolder) {
            ASSERT_EQ(urls.opened.size(), 1u);
            // The fallback opens the parent, "meetings", not the folder itself.
            EXPECT_EQ(urls.opened[0], QUrl::fromLocalFile(dir.filePath(QStringLiteral("meetings"))));
        } else {
            EXPECT_TRUE(urls.opened.empty());
        }
        // The handler points at urls, which ends with this round, so it is removed first.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (c.service)
            serving.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(serverName);
        QDBusConnection::disconnectFromBus(QStringLiteral("client-%1").arg(round));
    }
}

#include "FolderRevealTest.moc"
