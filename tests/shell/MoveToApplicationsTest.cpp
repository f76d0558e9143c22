// Moving into place in a temporary home: declined, failed (the old copy kept,
// no partial copy left) and moved (the old copy in the Trash, the new copy
// started), and the desktop entries following the move.
#include "shell/MoveToApplications.h"

#include "foundation/Settings.h"
#include "platform/DesktopEntry.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocalServer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace kavu;

namespace {

// Stands in for the two dialogs. The question gets `answer` at once, and the counters let a test
// tell an offer that was never made (`asked` is 0) from one that was turned down (`asked` is 1).
class FakeAlerts final : public MoveAlerts {
public:
    bool askToMove() override { ++asked; return answer; }
    void showFailure() override { ++failures; }
    bool answer = true;
    int asked = 0;
    int failures = 0;
};

// Creates the parent folders first, so a test can name a deep path directly. The assertion leaves
// only this helper: when the file cannot be opened the test is marked failed, but its caller runs
// on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, so comparing the result with text
// that is not empty also proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own home holding a Kavu folder under Downloads. `relaunch` and `exitNow` only
// record their calls, so a completed move neither starts a program nor ends the test process.
class Move : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The Trash is the home's own only when the home is where the files are.
        savedHome = qgetenv("HOME");
        savedData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", home.path().toUtf8());
        // Qt prefers XDG_DATA_HOME to the path it derives from HOME, so setting HOME alone could
        // leave trash() looking in the real user's data folder.
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());
        source = home.filePath(QStringLiteral("Downloads/Kavu"));
        writeFile(source + QStringLiteral("/kavu"), "new");
        writeFile(source + QStringLiteral("/kavu.relocatable"), {});
        writeFile(source + QStringLiteral("/lib/libkavu.so"), "lib");
        destination = home.filePath(QStringLiteral("Applications/Kavu"));
        context.appFolder = source;
        context.executableName = QStringLiteral("kavu");
        context.home = home.path();
        // Returning true reports that the new copy started. The path is kept so that the test can
        // check which copy was launched.
        context.relaunch = [this](const QString& exe) { relaunched << exe; return true; };
        context.exitNow = [this] { ++exits; };
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedData);
    }
    // Lists only the trashed items. Their .trashinfo records lie in the sibling folder `info` and
    // do not add to the count.
    QStringList trash() const
    {
        const QString files = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
        return QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // Hidden entries are listed too, so a half-made copy under a dotted name would show up beside
    // "Kavu" and fail the comparison.
    QStringList applications() const
    {
        return QDir(home.filePath(QStringLiteral("Applications"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir home;
    QByteArray savedHome;
    QByteArray savedData;
    QString source;
    QString destination;
    MoveToApplications::Context context;
    // Its path comes from `home`, so `home` has to stay declared above it. The file lies outside
    // the folder being moved.
    Settings settings{home.filePath(QStringLiteral("settings.json"))};
    FakeAlerts alerts;
    QStringList relaunched;
    int exits = 0;
};

} // namespace

TEST(MoveToApplicationsPlaces, InsideEitherApplicationsFolder)
{
    struct Case { const char* path; bool inside; };
    // The folder's whole name has to match: "ApplicationsOld" begins with "Applications" and is
    // still outside. The place counts as well: /opt/Applications is neither the system's folder
    // nor the one in /home/ana.
    const Case cases[] = {
        {"/Applications/Kavu/", true},
        {"/Applications/Tools/Kavu/", true},
        {"/home/ana/Applications/Kavu/", true},
        {"/home/ana/Applications/Sub/Kavu/", true},
        {"/home/ana/ApplicationsOld/Kavu/", false},
        {"/home/ana/Downloads/Kavu/", false},
        {"/opt/Applications/Kavu/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveToApplications::isInApplications(QString::fromLatin1(c.path), QStringLiteral("/home/ana")), c.inside) << c.path;
}

TEST_F(Move, NoOfferInsideApplicationsOrWithoutARelocatableFolder)
{
    // An empty path stands for a Kavu that does not run from a relocatable folder. The single
    // count at the end covers this call and the one from inside Applications.
    context.appFolder.clear();
    MoveToApplications::offerIfNeeded(settings, alerts, context);
    writeFile(destination + QStringLiteral("/kavu"), "old");
    context.appFolder = destination;
    MoveToApplications::offerIfNeeded(settings, alerts, context);
    EXPECT_EQ(alerts.asked, 0);
}

TEST_F(Move, DeclinedOnceNeverAsksAgain)
{
    alerts.answer = false;
    MoveToApplications::offerIfNeeded(settings, alerts, context);
    EXPECT_EQ(alerts.asked, 1);
    // The "no" is kept in the settings, which is what stops the second call: `asked` stays at 1
    // although the Kavu folder is still in Downloads.
    EXPECT_EQ(settings.boolValue(QStringLiteral("moveToApplicationsDeclined")), true);
    MoveToApplications::offerIfNeeded(settings, alerts, context);
    EXPECT_EQ(alerts.asked, 1);
    EXPECT_TRUE(QFile::exists(source + QStringLiteral("/kavu")));
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_EQ(exits, 0);
}

// Settings that cannot be read are not written either: a "no" would not be
// kept, and the question would come back at every start.
TEST_F(Move, NoOfferWhileTheSettingsCannotBeSaved)
{
    const QString path = home.filePath(QStringLiteral("unreadable/settings.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(test::makeSpecialFile(test::SpecialFile::deviceLink, path));
    alerts.answer = false;
    // Each round builds its Settings anew, as a fresh start would, so nothing remembered in memory
    // can hide a repeated question.
    for (int start = 0; start < 2; ++start) {
        Settings unsaved(path);
        ASSERT_TRUE(unsaved.readOnlyReason());
        MoveToApplications::offerIfNeeded(unsaved, alerts, context);
    }
    EXPECT_EQ(alerts.asked, 0);
    EXPECT_TRUE(QFile::exists(source + QStringLiteral("/kavu")));
    EXPECT_FALSE(QFile::exists(destination));
    // The special file must survive: neither loading the settings nor the offer may put a regular
    // file in its place.
    EXPECT_TRUE(test::isStill(test::SpecialFile::deviceLink, path));
}

TEST_F(Move, FailedCopyKeepsTheOldCopyAndLeavesNoPartialOne)
{
    writeFile(destination + QStringLiteral("/kavu"), "old");
    // A socket cannot be copied, even by root: the copy fails midway.
    QLocalServer socket;
    // An absolute name puts the socket's file inside the folder to be copied. Closing the server
    // removes that file, so it has to be listening while the offer runs.
    ASSERT_TRUE(socket.listen(source + QStringLiteral("/zz.socket")));
    MoveToApplications::offerIfNeeded(settings, alerts, context);
    EXPECT_EQ(alerts.failures, 1);
    EXPECT_EQ(readFile(destination + QStringLiteral("/kavu")), "old");
    EXPECT_EQ(applications(), QStringList{QStringLiteral("Kavu")});
    EXPECT_TRUE(trash().isEmpty());
    EXPECT_TRUE(QFile::exists(source + QStringLiteral("/kavu")));
    // A failed move is not a "no", so it is not recorded as one.
    EXPECT_FALSE(settings.contains(QStringLiteral("moveToApplicationsDeclined")));
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_EQ(exits, 0);
}

TEST_F(Move, MovedReplacesTheOldCopyAndStartsTheNewOne)
{
    writeFile(destination + QStringLiteral("/kavu"), "old");
    // The entry starts the copy in Downloads with an argument, so the last check can show that the
    // program's path changes while " --hidden" stays.
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/local.kavu.Kavu.desktop");
    writeFile(entry, "[Desktop Entry]\nType=Application\nExec=\"" + source.toUtf8() + "/kavu\" --hidden\n");

    MoveToApplications::offerIfNeeded(settings, alerts, context);
    EXPECT_EQ(alerts.failures, 0);
    EXPECT_EQ(readFile(destination + QStringLiteral("/kavu")), "new");
    EXPECT_EQ(readFile(destination + QStringLiteral("/lib/libkavu.so")), "lib");
    EXPECT_EQ(applications(), QStringList{QStringLiteral("Kavu")});
    // The old copy and the started one both went to the Trash.
    EXPECT_EQ(trash().size(), 2);
    // Both trashed folders are called Kavu, so only one can keep the plain name. This record must
    // belong to the replaced copy, so its Path is the destination, percent-encoded except for the
    // slashes.
    const QString info = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/info/Kavu.trashinfo");
    EXPECT_TRUE(readFile(info).contains("Path=" + QUrl::toPercentEncoding(destination, "/") + "\n")) << readFile(info).constData();
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(relaunched, QStringList{destination + QStringLiteral("/kavu")});
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(DesktopEntry::splitProgram(DesktopEntry::value(QString::fromUtf8(readFile(entry)), QStringLiteral("Exec"))),
              std::make_pair(destination + QStringLiteral("/kavu"), QStringLiteral(" --hidden")));
}

TEST_F(Move, EntriesFollowAFolderWhoseNameHoldsReservedCharacters)
{
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QStringLiteral("/local.kavu.Kavu.desktop");
    // Quotes, backslashes, dollars, backquotes and percent signs have special meaning in Exec. A
    // folder named "%u" is the sharpest case: its name must come back as text while the " %u"
    // after the program remains a field code.
    for (const QString& name : {QStringLiteral("100% \"mine\""), QStringLiteral("a\\b $c `d`"), QStringLiteral("%u")}) {
        writeFile(entry, "[Desktop Entry]\nType=Application\nExec=\"/old/kavu\" %u\nMimeType=x-scheme-handler/kavu;\n");
        const QString executable = home.filePath(name) + QStringLiteral("/Kavu/kavu");
        // Nothing exists at this path: the entry is rewritten from the text of the path alone.
        MoveToApplications::pointDesktopEntriesAt(executable);
        const QString text = QString::fromUtf8(readFile(entry));
        EXPECT_EQ(DesktopEntry::splitProgram(DesktopEntry::value(text, QStringLiteral("Exec"))),
                  std::make_pair(executable, QStringLiteral(" %u")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/kavu;\n")));
    }
}
