/*
 * Exercises a MeetingStore against real folders in a temporary sandbox: creating, saving, loading,
 * removing and choosing the data folder. A test usually writes raw files, opens a store (which
 * loads in its constructor), acts on it, then compares both the store's list and the bytes on
 * disk. Saves are written on another thread, so tests call flush() before they read or remove a
 * file that a save may still be writing. The fixture gives each test its own HOME and
 * XDG_DATA_HOME, while the time zone, the log handler and the language are shared by the whole
 * process. A fixed clock makes the ids predictable.
 */
#include "summaries/LanguageGuard.h"
#include "records/MeetingStore.h"
#include "records/MeetingStorePreload.h"

#include "BlockedFolder.h"
#include "support/SpecialFiles.h"
#include "foundation/AppLanguage.h"
#include "foundation/RegularFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <cmath>
#include <limits>
#include <unistd.h>

using namespace kavu;

namespace {

// Expected as the status detail of a meeting that was still recording, transcribing or summarizing
// when its file was last written. The store sets it on load, in memory.
const QString kInterrupted = QStringLiteral("Interrumpida al cerrar la app. Usa “Procesar de nuevo”.");
// A prefix: the cause follows it. Tests that don't know the exact cause check startsWith and then
// that the message is longer than the prefix, so a message with no cause fails.
const QString kSaveFailed = QStringLiteral("No se pudo guardar la reunión en el disco: ");
const QString kTrashFailed = QStringLiteral("No se pudo mover la reunión a la Papelera: ");
// The complete cause shown for a file system error. The system's own wording goes to the log
// instead, so a test can compare this text exactly.
const QString kFileFailed = QStringLiteral("No se pudo leer o escribir el archivo.");

// The lines live in a function static, so the message handler and the tests share one list that
// outlasts any single test. SetUp empties it, and tests that loop over several cases empty it
// again before they count.
QStringList& capturedLog()
{
    static QStringList lines;
    return lines;
}

// Drops the message type and context, so a warning and a plain debug line look alike to the tests.
// Only the text is kept.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedLog().append(message);
}

// Returns the matching lines in the order they were logged. A caller that counts them checks that
// a problem was logged exactly once, not merely that it was logged.
QStringList logLinesStartingWith(const QString& prefix)
{
    QStringList found;
    for (const QString& line : capturedLog())
        if (line.startsWith(prefix))
            found.append(line);
    return found;
}

// Built in UTC explicitly, so the suite's shifted time zone does not move it. Ids and titles use
// local time: utc(2024, 1, 5, 12, 4, 9) shows up as 15:04:09.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::UTC);
}

// Leaves endedAt unset even for a finished meeting. A store that loads such a file fills the end
// in, so compare a loaded meeting with this one only after setting an end.
Meeting makeMeeting(const QString& id, const QDateTime& startedAt, MeetingStatus status = MeetingStatus::done)
{
    Meeting m;
    m.id = id;
    m.title = QStringLiteral("Zoom · ") + id;
    m.appName = QStringLiteral("Zoom");
    m.startedAt = startedAt;
    m.status = status;
    // This is segment 0, so a segment that a test appends is number 1 in error messages.
    m.transcript = {{Speaker::me(), 0, 2.5, QStringLiteral("Hola a todos")}};
    return m;
}

// A file that cannot be opened gives a marker instead of an empty array. A missing file therefore
// differs from an empty one, and a failed comparison shows which it was.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Returns void because the ASSERT macros need it. A failed assertion here leaves this helper and
// marks the test as failed, but the calling test goes on.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    // Opening a file does not create its folder, so the parents are made first. Where they exist
    // already this changes nothing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Call this after the content is written, since a later write would set the time to now again.
// ReadWrite keeps the content, where WriteOnly alone would truncate it.
void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Every file and folder under `root` with its content, to show that nothing
// was written or moved.
std::map<QString, QByteArray> snapshot(const QString& root)
{
    std::map<QString, QByteArray> out;
    // Hidden brings in dot files, and System brings in FIFOs and links whose target is missing,
    // which would otherwise be left out. Links to folders are listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Folders get a marker as their content, so an empty folder that appears or vanishes also
        // changes the map. Keys are full paths, so a move shows as one key gone and another added.
        out[info.filePath()] = info.isDir() ? QByteArray("<dir>") : readAll(info.filePath());
    }
    return out;
}

// Reads the stored JSON directly instead of decoding a Meeting, so it sees the status as written.
// A file that is missing or is not JSON gives an empty string.
QString statusInFile(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).object().value(u"status").toString();
}

// Each test gets its own data home, home and store root on one file system,
// so the desktop Trash is $XDG_DATA_HOME/Trash as on a usual desktop.
class MeetingStoreTest : public ::testing::Test {
protected:
    // Runs once, before the first test of this fixture, and its settings stay for the process. In
    // a POSIX TZ value the sign is reversed: XYZ-3 is three hours ahead of UTC, so 12:04 UTC is
    // 15:04 local.
    static void SetUpTestSuite()
    {
        // A zone off UTC, so local time and UTC differ in the ids.
        qputenv("TZ", "XYZ-3");
        qInstallMessageHandler(captureLog);
        // The expected texts are the Spanish sources.
        AppLanguage::setCurrent(AppLanguage::spanish);
    }

    // The old values are read before they are replaced, so TearDown can put them back. Only the
    // home folder is made here. The data home stays absent, which the test for a missing meetings
    // folder relies on.
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.isValid());
        savedHome = qgetenv("HOME");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        QDir(sandbox.path()).mkpath(QStringLiteral("home"));
        qputenv("HOME", sandbox.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        capturedLog().clear();
    }

    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    // Only a path. The folder appears when a test or a store first writes below it.
    QString dataHome() const { return sandbox.filePath(QStringLiteral("data")); }
    // Inside the data home, where the desktop's Trash lives too.
    QString root() const { return dataHome() + QStringLiteral("/Kavu"); }
    QString meetingsDir() const { return root() + QStringLiteral("/meetings"); }
    // Takes the name of the folder on disk, not a meeting id. The two are often equal, but several
    // tests make them differ on purpose.
    QString folder(const QString& name) const { return meetingsDir() + u'/' + name; }
    QString fileOf(const QString& name) const { return folder(name) + QStringLiteral("/meeting.json"); }
    // The desktop Trash keeps an item under its own name while that name is free. With a fresh
    // data home for each test the Trash starts empty, so the plain name is the one to expect.
    QString trashed(const QString& name) const { return dataHome() + QStringLiteral("/Trash/files/") + name; }

    // The folder and the meeting's own id are given separately, so a test can write a file whose
    // id names some other folder or is shared by several files.
    void writeMeeting(const QString& folderName, const Meeting& meeting)
    {
        const auto bytes = meeting.encode();
        ASSERT_TRUE(bytes);
        writeRaw(fileOf(folderName), *bytes);
    }

    // Builds a new store over the same root, as another launch would. The list is complete when
    // the constructor returns. An earlier store may still be alive, so flush it first if its last
    // save matters.
    std::unique_ptr<MeetingStore> open() { return std::make_unique<MeetingStore>(root(), clock); }

    // Deleted with everything in it when the fixture goes. Each test has its own fixture object,
    // so no files pass from one test to the next.
    QTemporaryDir sandbox;
    QByteArray savedHome;
    QByteArray savedDataHome;
    // 15:04:09 local in a zone three hours east of UTC.
    FixedClock clock{utc(2024, 1, 5, 12, 4, 9)};
};

// ---------------------------------------------------------------- creating

TEST_F(MeetingStoreTest, CreateNamesMeetingsByLocalTimeAndCountsUpWhenTaken)
{
    // The clock stands still, so all three creations want the same name. The first gets it plain,
    // and the counting starts at 2, not 1.
    auto store = open();
    const auto first = store->create(QStringLiteral("Zoom"));
    const auto second = store->create(QStringLiteral("Zoom"));
    const auto third = store->create(QStringLiteral("Meet"));
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->id, "2024-01-05_15-04-09");
    EXPECT_EQ(second->id, "2024-01-05_15-04-09-2");
    EXPECT_EQ(third->id, "2024-01-05_15-04-09-3");

    // The new record is saved at once, as a recording that started now.
    EXPECT_EQ(third->status, MeetingStatus::recording);
    EXPECT_EQ(third->startedAt, clock.now());
    EXPECT_EQ(third->appName, "Meet");
    EXPECT_TRUE(third->title.startsWith(QStringLiteral("Meet · ")));
    EXPECT_FALSE(third->endedAt.has_value());
    EXPECT_TRUE(third->transcript.empty());
    // The record is in the list as soon as create() returns, but its file is written on another
    // thread. Without the flush the read below could come too early.
    store->flush();
    const auto onDisk = Meeting::decode(readAll(fileOf(third->id)));
    ASSERT_TRUE(onDisk) << onDisk.error().message.toStdString();
    EXPECT_EQ(*onDisk, *third);

    // Newest creation first.
    ASSERT_EQ(store->meetings().size(), 3u);
    EXPECT_EQ(store->meetings()[0].id, third->id);
    EXPECT_EQ(store->meetings()[2].id, first->id);
    EXPECT_FALSE(store->saveError().has_value());
}

TEST_F(MeetingStoreTest, CreateTreatsAnyItemWithTheNameAsTaken)
{
    writeRaw(folder(QStringLiteral("2024-01-05_15-04-09")), "not a folder");
    // A link with no target counts as missing in a check that follows links. The store has to look
    // at the link itself to see that the name is taken.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"), folder(QStringLiteral("2024-01-05_15-04-09-2"))));
    auto store = open();
    const auto created = store->create(QStringLiteral("Zoom"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id, "2024-01-05_15-04-09-3");
    // The file that blocked the first name must come through unharmed: a taken name is passed
    // over, not replaced.
    EXPECT_EQ(readAll(folder(QStringLiteral("2024-01-05_15-04-09"))), "not a folder");
}

TEST_F(MeetingStoreTest, CreateNeverTakesAnIdALoadedMeetingUses)
{
    // A file whose id differs from its folder: a new meeting named after that
    // id would otherwise be written into this folder.
    writeMeeting(QStringLiteral("elsewhere"), makeMeeting(QStringLiteral("2024-01-05_15-04-09"), utc(2024, 1, 1, 9, 0)));
    const QByteArray before = readAll(fileOf(QStringLiteral("elsewhere")));
    auto store = open();
    const auto created = store->create(QStringLiteral("Zoom"));
    ASSERT_TRUE(created);
    // No folder has the plain name here, so looking at the disk alone would find it free. The
    // suffix shows that the ids of loaded meetings are checked too.
    EXPECT_EQ(created->id, "2024-01-05_15-04-09-2");
    EXPECT_EQ(readAll(fileOf(QStringLiteral("elsewhere"))), before);
}

TEST_F(MeetingStoreTest, CreateTitleUsesAbbreviatedDateAndShortTime)
{
    AppLanguage::setCurrent(AppLanguage::english);
    const QLocale locale = AppLanguage::locale();
    auto store = open();
    const auto created = store->create(QStringLiteral("Zoom"));
    // Put back before the first assertion, because a failed ASSERT leaves the test at once and
    // later tests would then run in English.
    AppLanguage::setCurrent(AppLanguage::spanish);
    ASSERT_TRUE(created);
    // Month by short name, day, year and the local time without seconds.
    const QString month = locale.monthName(1, QLocale::ShortFormat);
    EXPECT_TRUE(created->title.startsWith(QStringLiteral("Zoom · "))) << created->title.toStdString();
    EXPECT_TRUE(created->title.contains(month)) << created->title.toStdString();
    EXPECT_TRUE(created->title.contains(QStringLiteral("2024"))) << created->title.toStdString();
    EXPECT_FALSE(created->title.contains(QStringLiteral("2024-01-05")));
    // 15:04 in a 12-hour clock. The 24-hour form "15:04" does not contain "3:04", so this also
    // checks that the time follows the English locale.
    EXPECT_TRUE(created->title.contains(QStringLiteral("3:04"))) << created->title.toStdString();
    // The clock reads 9 seconds past the minute, so ":09" could only come from the seconds.
    EXPECT_FALSE(created->title.contains(QStringLiteral(":09")));
    // 5 January 2024 is a Friday, day 5 in Qt's numbering. The date format must not spell out the
    // weekday.
    EXPECT_FALSE(created->title.contains(locale.dayName(5, QLocale::LongFormat)));
}

TEST_F(MeetingStoreTest, CreateFailsWithTheFileSystemsErrorWhenTheFolderCannotBeMade)
{
    // The store has to be opened first: its constructor makes the meetings folder, which is then
    // taken away under it.
    auto store = open();
    // The meetings folder replaced by a file: nothing can be made inside it.
    ASSERT_TRUE(QDir(meetingsDir()).removeRecursively());
    writeRaw(meetingsDir(), "blocked");
    const auto created = store->create(QStringLiteral("Zoom"));
    ASSERT_FALSE(created);
    // The user reads the cause in their language; the system's text is logged.
    EXPECT_EQ(created.error().message, kFileFailed);
    // Errno 20 is ENOTDIR on Linux: a part of the path is a file where a folder is needed. The
    // filter keeps the logged line with that number, and there must be exactly one.
    EXPECT_EQ(logLinesStartingWith(QStringLiteral("Kavu: ") + meetingsDir()).filter(u"(errno 20)").size(), 1)
        << capturedLog().join(u'\n').toStdString();
    // A creation that fails adds nothing to the list and leaves saveError alone. Its caller
    // already has the error from the return value.
    EXPECT_TRUE(store->meetings().empty());
    EXPECT_FALSE(store->saveError().has_value());
}

// ---------------------------------------------------------------- saving

TEST_F(MeetingStoreTest, SaveReplacesInPlaceAndPutsNewMeetingsInFront)
{
    writeMeeting(QStringLiteral("a"), makeMeeting(QStringLiteral("a"), utc(2024, 1, 1, 9, 0)));
    writeMeeting(QStringLiteral("b"), makeMeeting(QStringLiteral("b"), utc(2024, 1, 2, 9, 0)));
    auto store = open();
    int changes = 0;
    // Connected after the load, so the counter sees only what the saves below cause.
    QObject::connect(store.get(), &MeetingStore::meetingsChanged, [&] { ++changes; });

    // Older than every listed meeting, as an import is: still in front.
    QDir().mkpath(folder(QStringLiteral("old")));
    store->save(makeMeeting(QStringLiteral("old"), utc(2020, 6, 1, 9, 0)));
    Meeting a = *store->meeting(QStringLiteral("a"));
    a.customTitle = QStringLiteral("Semanal");
    // The save finds "a" by its id and replaces it where it stands. It was saved last, yet it
    // stays at the end of the order "old", "b", "a".
    store->save(a);

    std::vector<QString> order;
    for (const auto& m : store->meetings())
        order.push_back(m.id);
    EXPECT_EQ(order, (std::vector<QString>{"old", "b", "a"}));
    EXPECT_EQ(store->meeting(QStringLiteral("a"))->customTitle, "Semanal");
    // One signal for each save, whether it adds or replaces. Both have arrived before flush(), so
    // the list does not wait for the disk.
    EXPECT_EQ(changes, 2);
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());

    // The next launch sorts by start, newest first.
    auto reopened = open();
    order.clear();
    for (const auto& m : reopened->meetings())
        order.push_back(m.id);
    // "old" starts in 2020 and falls to the end. Its place in front lasted only as long as the
    // store that saved it.
    EXPECT_EQ(order, (std::vector<QString>{"b", "a", "old"}));
    EXPECT_EQ(reopened->meeting(QStringLiteral("a"))->customTitle, "Semanal");
}

TEST_F(MeetingStoreTest, SaveIntoAVanishedFolderFailsAndALaterGoodSaveClearsOnlyUnsaved)
{
    auto store = open();
    const auto created = store->create(QStringLiteral("Zoom"));
    ASSERT_TRUE(created);
    int errors = 0;
    // Counts changes of the error, so it tells a failure reported once from one reported
    // repeatedly.
    QObject::connect(store.get(), &MeetingStore::saveErrorChanged, [&] { ++errors; });

    // The first file is written off this thread: removing the folder under
    // that write could fail, or be undone by it.
    store->flush();
    ASSERT_TRUE(QDir(folder(created->id)).removeRecursively());
    Meeting changed = *created;
    changed.notes = QStringLiteral("apuntes");
    store->save(changed);
    // Waits for the write and takes in its outcome. Before this the failure may not have reached
    // the store yet.
    store->flush();

    EXPECT_TRUE(store->unsaved().contains(created->id));
    ASSERT_TRUE(store->saveError().has_value());
    EXPECT_TRUE(store->saveError()->startsWith(kSaveFailed)) << store->saveError()->toStdString();
    // Longer than the prefix alone, so some cause must follow it.
    EXPECT_GT(store->saveError()->size(), kSaveFailed.size());
    EXPECT_EQ(errors, 1);
    // Saving never makes the folder again.
    EXPECT_FALSE(QFileInfo::exists(folder(created->id)));
    // The list holds the new value all the same.
    EXPECT_EQ(store->meeting(created->id)->notes, "apuntes");

    // A good save writes it and takes the failure away.
    QDir().mkpath(folder(created->id));
    // The value is the same as before. Saving it again writes it all the same, because the earlier
    // attempt never reached the disk.
    store->save(changed);
    store->flush();
    EXPECT_FALSE(store->unsaved().contains(created->id));
    EXPECT_FALSE(store->saveError().has_value());
    // The second change is the error being cleared.
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(Meeting::decode(readAll(fileOf(created->id)))->notes, "apuntes");
}

// The files are written off the calling thread: what the store holds is
// never left behind by its going, and an outcome a newer save overtook
// decides nothing.
TEST_F(MeetingStoreTest, WritesOffTheCallersThreadEndInTheNewestSave)
{
    auto store = open();
    const auto created = store->create(QStringLiteral("Zoom"));
    ASSERT_TRUE(created);
    store->flush();
    int errors = 0;
    // Connected once the first write is done, so only the saves below can move the counter.
    QObject::connect(store.get(), &MeetingStore::saveErrorChanged, [&] { ++errors; });

    // The first write fails, the second succeeds; only the second counts.
    ASSERT_TRUE(QDir(folder(created->id)).removeRecursively());
    Meeting changed = *created;
    changed.notes = QStringLiteral("perdida");
    store->save(changed);
    // An outcome is taken in by flush() or by the event loop, and neither has run since the save.
    // The meeting therefore counts as not written yet.
    EXPECT_FALSE(store->isWritten(created->id));
    // The first write may run before or after this line. Either way the later saves overtake it,
    // so its outcome must not show.
    ASSERT_TRUE(QDir().mkpath(folder(created->id)));
    // The loop ends with i at 49, so that version must be in the file whatever became of those in
    // between.
    for (int i = 0; i < 50; ++i) {
        changed.notes = QStringLiteral("versión %1").arg(i);
        store->save(changed);
    }
    store->flush();
    EXPECT_TRUE(store->isWritten(created->id));
    EXPECT_FALSE(store->saveError().has_value());
    // No change at all, not a failure that was reported and then cleared: the overtaken save never
    // touched the error.
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(Meeting::decode(readAll(fileOf(created->id)))->notes, "versión 49");

    // Saved and gone at once: the file still takes the save.
    changed.notes = QStringLiteral("al cerrar");
    store->save(changed);
    // No flush comes first, on purpose. The destructor has to see the pending write through, or
    // the last edit before closing would be lost.
    store.reset();
    EXPECT_EQ(Meeting::decode(readAll(fileOf(created->id)))->notes, "al cerrar");

    // A write's outcome comes in with the event loop, unasked.
    store = open();
    changed.notes = QStringLiteral("con el bucle");
    store->save(changed);
    // Caps the wait, so an outcome that never arrives fails the test instead of hanging it. The
    // loop does not call flush(), since that would fetch the outcome itself and prove nothing
    // about the event loop.
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!store->isWritten(created->id) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_TRUE(store->isWritten(created->id));
    EXPECT_EQ(Meeting::decode(readAll(fileOf(created->id)))->notes, "con el bucle");
}

// A meeting file that links out of the data folder is replaced, not
// written through.
TEST_F(MeetingStoreTest, ASaveReplacesALinkInsteadOfWritingThroughIt)
{
    auto store = open();
    const auto created = store->create(QStringLiteral("Zoom"));
    ASSERT_TRUE(created);
    // The first write must be over before the file is swapped for a link. Otherwise it could land
    // afterwards and replace the link too early.
    store->flush();
    const QString outside = sandbox.filePath(QStringLiteral("outside.json"));
    writeRaw(outside, "{\"not\": \"ours\"}");
    // Making a link does not replace an existing file, so the old one goes first.
    ASSERT_TRUE(QFile::remove(fileOf(created->id)));
    ASSERT_TRUE(QFile::link(outside, fileOf(created->id)));

    Meeting changed = *created;
    changed.notes = QStringLiteral("apuntes");
    store->save(changed);
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());
    EXPECT_EQ(readAll(outside), QByteArray("{\"not\": \"ours\"}"));
    // The link is gone and a plain file stands in its place, while the file it pointed to kept its
    // bytes.
    EXPECT_FALSE(QFileInfo(fileOf(created->id)).isSymLink());
    EXPECT_EQ(Meeting::decode(readAll(fileOf(created->id)))->notes, "apuntes");
}

TEST_F(MeetingStoreTest, AFailedSaveIsRetriedOnATimerAndBeforeQuit)
{
    auto store = open();
    const auto created = store->create(QStringLiteral("Zoom"));
    ASSERT_TRUE(created);
    Meeting changed = *created;
    // Writes under the meetings folder fail as long as the guard in this lambda lives. The lambda
    // makes two failing attempts, the save and one explicit retry, then returns with the meeting
    // still unsaved and the block lifted.
    const auto failOnce = [&](const QString& notes) {
        test::BlockedFolder blocked(meetingsDir());
        EXPECT_TRUE(blocked.ok());
        changed.notes = notes;
        store->save(changed);
        store->flush();
        EXPECT_TRUE(store->unsaved().contains(created->id));
        EXPECT_TRUE(store->retryTimer().isActive());
        EXPECT_TRUE(store->saveError().has_value());
        // Still failing: kept, and the failure stays.
        store->retryFailedSaves();
        store->flush();
        EXPECT_TRUE(store->unsaved().contains(created->id));
        EXPECT_TRUE(store->saveError().has_value());
    };

    failOnce(QStringLiteral("primero"));
    EXPECT_EQ(store->retryTimer().interval(), std::chrono::milliseconds(SaveRetry::kInterval).count());
    // Emits the timer's signal by hand instead of waiting out the interval. The accessor gives a
    // const reference, hence the cast.
    EXPECT_TRUE(QMetaObject::invokeMethod(const_cast<QTimer*>(&store->retryTimer()), "timeout"));
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());
    EXPECT_FALSE(store->saveError().has_value());
    // With nothing left to retry, the timer has to stop by itself.
    EXPECT_FALSE(store->retryTimer().isActive());
    EXPECT_EQ(Meeting::decode(readAll(fileOf(created->id)))->notes, "primero");

    failOnce(QStringLiteral("al salir"));
    // Takes effect once exec() starts the event loop, which then ends at once. That is an orderly
    // quit, and the save left failing above has to be retried on the way out.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());
    EXPECT_EQ(Meeting::decode(readAll(fileOf(created->id)))->notes, "al salir");
    // A second store reads the file afresh, so the value comes from the disk and not from the
    // first store's list.
    EXPECT_EQ(open()->meeting(created->id)->notes, "al salir");
}

TEST_F(MeetingStoreTest, SaveThatCannotBeEncodedLeavesTheOldFileWhole)
{
    writeMeeting(QStringLiteral("a"), makeMeeting(QStringLiteral("a"), utc(2024, 1, 1, 9, 0)));
    const QByteArray before = readAll(fileOf(QStringLiteral("a")));
    auto store = open();
    Meeting broken = *store->meeting(QStringLiteral("a"));
    // JSON has no form for NaN, so the meeting cannot be encoded. The new segment follows the one
    // from makeMeeting and is number 1 in the message, counting from 0.
    broken.transcript.push_back({Speaker::others(), std::numeric_limits<double>::quiet_NaN(), 3, QStringLiteral("x")});
    store->save(broken);
    store->flush();
    EXPECT_TRUE(store->unsaved().contains(QStringLiteral("a")));
    ASSERT_TRUE(store->saveError().has_value());
    EXPECT_EQ(*store->saveError(),
              kSaveFailed + QStringLiteral("reunión a: el segmento 1 de la transcripción tiene un tiempo que no es un número"));
    // The encoding fails before anything is written, so the older, complete version stays on disk.
    EXPECT_EQ(readAll(fileOf(QStringLiteral("a"))), before);

    AppLanguage::setCurrent(AppLanguage::english);
    store->save(broken);
    store->flush();
    // The text was made while English was current and is kept as text. Switching back before
    // reading it does not translate it.
    AppLanguage::setCurrent(AppLanguage::spanish);
    EXPECT_EQ(*store->saveError(),
              QStringLiteral("Could not save the meeting to disk: meeting a: transcript segment 1 has a time that is not a number"));
}

TEST_F(MeetingStoreTest, AMeetingAtTheReadLimitIsWrittenSoItLoadsAgain)
{
    // A meeting whose compact file is just under the read limit: its minutes
    // are most of it, and its transcript adds more indenting than the room
    // left.
    const QString id = QStringLiteral("long");
    Meeting m = makeMeeting(id, utc(2024, 1, 1, 9, 0));
    m.endedAt = utc(2024, 1, 1, 19, 0);
    std::vector<TranscriptSegment> segments;
    // Many short segments, because indenting adds space for each one. That makes the gap between
    // the two layouts large for little content.
    for (int i = 0; i < 2000; ++i)
        segments.push_back({i % 2 ? Speaker::me() : Speaker::others(), double(i), double(i) + 0.5, QStringLiteral("sí")});
    m.transcript = std::move(segments);
    const QJsonDocument small(*m.toJson());
    QByteArray compact = small.toJson(QJsonDocument::Compact);
    // The file will be padded to 1000 bytes below the limit. Indenting alone adds more than
    // 100000, so only the compact layout can fit.
    ASSERT_GT(small.toJson(QJsonDocument::Indented).size() - compact.size(), 100000);
    // Written compact by another writer, the minutes where the sorted keys
    // put them, it loads.
    const qsizetype title = compact.indexOf(R"(,"title":)");
    // Fails if the key is missing, where indexOf gives -1. The summary goes in just before the
    // title, which keeps the keys in alphabetical order.
    ASSERT_GT(title, 0);
    // The 13 is the wrapping around the text: 12 bytes for the comma, the quoted key, the colon
    // and the opening quote, and 1 for the closing quote. The letters take one byte each with no
    // escapes, so the file comes out at exactly the limit less 1000.
    const QByteArray summary = R"(,"summary":")" + QByteArray(kMeetingFileLimit - 1000 - compact.size() - 13, 'a') + '"';
    compact.insert(title, summary);
    ASSERT_EQ(compact.size(), kMeetingFileLimit - 1000);
    writeRaw(fileOf(id), compact);
    auto store = open();
    ASSERT_FALSE(store->saveError());
    ASSERT_TRUE(store->meeting(id));
    // Taking the 13 bytes of wrapping off again leaves the text alone, so the summary was read
    // whole and not cut.
    ASSERT_EQ(store->meeting(id)->summary.value_or(QString()).size(), summary.size() - 13);

    Meeting changed = *store->meeting(id);
    // Adds 29 bytes to the compact file: 15 for the comma, the key and the colon, and 14 for the
    // quoted text, whose accented letter takes two. That leaves 971 of the 1000 spare bytes.
    changed.customTitle = QStringLiteral("Todo el día");
    store->save(changed);
    store->flush();
    EXPECT_FALSE(store->saveError());
    EXPECT_TRUE(store->isWritten(id));
    const QByteArray saved = readAll(fileOf(id));
    EXPECT_LE(saved.size(), kMeetingFileLimit);
    // Compact, its keys in the same order.
    EXPECT_FALSE(saved.contains('\n'));
    EXPECT_TRUE(saved.startsWith(R"({"appName":"Zoom","customTitle":"Todo el día","endedAt":"2024-01-01T19:00:00Z","id":"long",)"));

    store = open();
    EXPECT_FALSE(store->saveError());
    ASSERT_TRUE(store->meeting(id));
    EXPECT_EQ(*store->meeting(id), changed);

    // Past the limit even compact: the save fails and says so, and the file,
    // which loads, stays as it was.
    Meeting longer = changed;
    // 2000 more bytes do not fit into the 971 that are left, so even the compact layout is too
    // long now.
    longer.notes = QString(2000, u'b');
    store->save(longer);
    store->flush();
    EXPECT_TRUE(store->unsaved().contains(id));
    ASSERT_TRUE(store->saveError());
    EXPECT_EQ(*store->saveError(), kSaveFailed + QStringLiteral("reunión long: ocupa más de 64 MB y Kavu no podría leerla de nuevo"));
    // Compared inside EXPECT_TRUE so that a failure does not print two arrays of this size.
    EXPECT_TRUE(readAll(fileOf(id)) == saved);
}

// ---------------------------------------------------------------- loading

TEST_F(MeetingStoreTest, LoadSkipsEntriesWithoutAReadableMeetingFileSilently)
{
    writeMeeting(QStringLiteral("good"), makeMeeting(QStringLiteral("good"), utc(2024, 1, 1, 9, 0)));
    writeRaw(folder(QStringLiteral(".DS_Store")), "junk");
    QDir().mkpath(folder(QStringLiteral(".hidden-folder")));
    writeRaw(folder(QStringLiteral("notes.txt")), "plain file");
    QDir().mkpath(folder(QStringLiteral("no-file")));
    // Makes a folder that is itself called meeting.json. There is an entry with the right name,
    // but no file to read.
    QDir().mkpath(fileOf(QStringLiteral("file-is-a-folder")));

    auto store = open();
    ASSERT_EQ(store->meetings().size(), 1u);
    EXPECT_EQ(store->meetings()[0].id, "good");
    // None of these entries counts as a damaged meeting. The user gets no message, and the log
    // stays empty.
    EXPECT_FALSE(store->saveError().has_value());
    EXPECT_TRUE(logLinesStartingWith(QStringLiteral("Kavu: ")).isEmpty());
}

TEST_F(MeetingStoreTest, TheUnreadableCountReadsRightForOneAndMore)
{
    struct Row {
        int bad;
        const char* spanish;
        const char* english;
    };
    // The counts cover the three forms the text can take: no message at all, the singular and the
    // plural. In both languages the verb and the second sentence change with the number.
    const std::vector<Row> table = {
        {0, "", ""},
        {1, "1 reunión no se pudo leer. Sigue en la carpeta de Kavu.",
         "1 meeting could not be read. It is still in the Kavu folder."},
        {2, "2 reuniones no se pudieron leer. Siguen en la carpeta de Kavu.",
         "2 meetings could not be read. They are still in the Kavu folder."},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.bad);
        // The rows share one sandbox, so what the previous row wrote has to go before the next is
        // counted.
        QDir(meetingsDir()).removeRecursively();
        for (int i = 0; i < row.bad; ++i)
            writeRaw(fileOf(QStringLiteral("bad-%1").arg(i)), "{ this is not json");
        writeMeeting(QStringLiteral("good"), makeMeeting(QStringLiteral("good"), utc(2024, 1, 1, 9, 0)));
        {
            // The inner block ends the Spanish store before the language changes, so the two
            // languages never meet in one store.
            auto store = open();
            EXPECT_EQ(store->saveError().value_or(QString()), QString::fromUtf8(row.spanish));
        }
        test::LanguageGuard english(AppLanguage::english);
        AppLanguage::installTranslator();
        auto store = open();
        EXPECT_EQ(store->saveError().value_or(QString()), QString::fromUtf8(row.english));
    }
}

TEST_F(MeetingStoreTest, UndecodableFilesAreCountedLoggedAndLeftByteForByte)
{
    // Four ways to be undecodable: no JSON at all, an id that is a number, a missing transcript,
    // and a second segment without text. The last shows that one bad segment rejects the whole
    // meeting, so segments are checked on load even though the transcript is decoded later.
    const std::map<QString, QByteArray> bad = {
        {"not-json", "{ this is not json"},
        {"wrong-type", R"({"id": 3, "title": "t", "appName": "a", "startedAt": "2024-01-01T09:00:00Z", "status": "done", "transcript": []})"},
        {"no-transcript", R"({"id": "x", "title": "t", "appName": "a", "startedAt": "2024-01-01T09:00:00Z", "status": "done"})"},
        {"segment-without-text", R"({"id": "y", "title": "t", "appName": "a", "startedAt": "2024-01-01T09:00:00Z", "status": "done",
                                     "transcript": [{"speaker": "me", "start": 0, "end": 1, "text": "a"}, {"speaker": "me", "start": 1, "end": 2}]})"},
    };
    for (const auto& [name, bytes] : bad)
        writeRaw(fileOf(name), bytes);
    writeMeeting(QStringLiteral("good"), makeMeeting(QStringLiteral("good"), utc(2024, 1, 1, 9, 0)));

    auto store = open();
    EXPECT_EQ(store->meetings().size(), 1u);
    EXPECT_EQ(store->saveError(), "4 reuniones no se pudieron leer. Siguen en la carpeta de Kavu.");
    EXPECT_EQ(logLinesStartingWith(QStringLiteral("Kavu: no se pudo leer una reunión: ")).size(), 4);
    // The files may still hold something the user can recover, so the load must not rewrite, move
    // or delete them.
    for (const auto& [name, bytes] : bad)
        EXPECT_EQ(readAll(fileOf(name)), bytes) << name.toStdString();
}

TEST_F(MeetingStoreTest, AMeetingFileThatCannotBeReadIsReportedNotSkipped)
{
    // Tests run as root, where permission bits stop nothing: a link that loops
    // fails to open, one to this process's memory fails to read (at address 0).
    struct Row {
        const char* name;
        const char* target;
    };
    // The first target is relative and names the link itself, so opening it goes round in a loop.
    // The second opens but fails on reading, which covers an error that comes only after a
    // successful open.
    std::vector<Row> table = {{"loop", "meeting.json"}, {"io-error", "/proc/self/mem"}};
    // A null target marks the row that uses permission bits. It is added only for an ordinary
    // user, because root would read the file anyway.
    if (::geteuid() != 0)
        table.push_back({"no-permission", nullptr});
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        QDir(meetingsDir()).removeRecursively();
        // The log is counted row by row, so lines from the row before must not remain.
        capturedLog().clear();
        writeMeeting(QStringLiteral("good"), makeMeeting(QStringLiteral("good"), utc(2024, 1, 1, 9, 0)));
        const QString bad = fileOf(QString::fromUtf8(row.name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(bad).absolutePath()));
        if (row.target) {
            ASSERT_TRUE(QFile::link(QString::fromUtf8(row.target), bad));
        } else {
            writeMeeting(QString::fromUtf8(row.name), makeMeeting(QString::fromUtf8(row.name), utc(2024, 1, 2, 9, 0)));
            // Taking away every permission comes after the writing, since the file could not be
            // opened for writing afterwards.
            ASSERT_TRUE(QFile::setPermissions(bad, QFileDevice::Permissions()));
        }

        auto store = open();
        ASSERT_EQ(store->meetings().size(), 1u);
        EXPECT_EQ(store->saveError(), "1 reunión no se pudo leer. Sigue en la carpeta de Kavu.");
        // The line names the file's path, so whoever reads the log can find the meeting that the
        // short message only counts.
        EXPECT_EQ(logLinesStartingWith(QStringLiteral("Kavu: no se pudo leer una reunión: ") + bad).size(), 1);
        // Left where it was.
        EXPECT_TRUE(QFileInfo(bad).isSymLink() || QFileInfo::exists(bad));
    }
}

TEST_F(MeetingStoreTest, AMeetingFileThatIsNoRegularFileIsReportedAndTheLoadEnds)
{
    // A device never ends and a FIFO waits for a writer: either would hold
    // the load for good.
    for (const auto kind : {test::SpecialFile::deviceLink, test::SpecialFile::fifo}) {
        SCOPED_TRACE(test::nameOf(kind));
        QDir(meetingsDir()).removeRecursively();
        capturedLog().clear();
        writeMeeting(QStringLiteral("good"), makeMeeting(QStringLiteral("good"), utc(2024, 1, 1, 9, 0)));
        const QString bad = fileOf(QStringLiteral("odd"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(bad).absolutePath()));
        // Stands where meeting.json belongs, so the load meets it by name like any other meeting.
        ASSERT_TRUE(test::makeSpecialFile(kind, bad));

        // Loads once on a single thread and once on four, since the check has to hold on both
        // paths.
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            capturedLog().clear();
            // The watch starts before the store because the load runs inside the constructor.
            // Without it, a load that waited at the FIFO would never return to report a failure.
            // The device link needs no watch and leaves this empty.
            std::optional<test::FifoWatch> watch;
            if (kind == test::SpecialFile::fifo)
                watch.emplace(bad);
            auto store = std::make_unique<MeetingStore>(root(), clock, nullptr, threads);
            EXPECT_FALSE(watch && watch->stop()) << "the load waited at the FIFO";
            ASSERT_EQ(store->meetings().size(), 1u);
            EXPECT_EQ(store->saveError(), "1 reunión no se pudo leer. Sigue en la carpeta de Kavu.");
            EXPECT_EQ(logLinesStartingWith(QStringLiteral("Kavu: no se pudo leer una reunión: ") + bad).size(), 1);
        }
        // The item is still of the same kind, so neither load replaced it with a regular file.
        EXPECT_TRUE(test::isStill(kind, bad));
    }
}

TEST_F(MeetingStoreTest, AMeetingSavedWithItsTranscriptUnreadWritesItBackAsItWas)
{
    const QString id = QStringLiteral("2024-01-05_10-00-00");
    Meeting original = makeMeeting(id, utc(2024, 1, 5, 10, 0));
    original.endedAt = utc(2024, 1, 5, 11, 0);
    // Values whose JSON form could easily change when rewritten: quotes, a line break, a
    // backslash, characters outside ASCII, a large time with a fraction, and an empty text.
    original.transcript = {
        {Speaker::me(), 0, 2.5, QStringLiteral("Hola a todos")},
        {Speaker::person(3), 3, 7.125, QStringLiteral("¿Qué tal? — ñandú 🎉 \"citado\"\n\\")},
        {Speaker::others(), 1e4, 12345678.5, QString()},
    };
    writeMeeting(id, original);
    const QByteArray before = readAll(fileOf(id));

    auto store = open();
    Meeting changed = *store->meeting(id);
    // A loaded transcript stays in its stored form until someone asks for its segments. This
    // checks that the save below really starts from that state.
    ASSERT_TRUE(changed.transcript.isUndecoded());
    changed.customTitle = QStringLiteral("Otra");
    store->save(changed);
    store->flush();
    EXPECT_FALSE(store->saveError());
    // Writing kept no decoding, and the file's transcript is the one it had.
    EXPECT_TRUE(store->meetings().front().transcript.isUndecoded());
    const QByteArray after = readAll(fileOf(id));
    EXPECT_EQ(QJsonDocument::fromJson(after).object().value(u"transcript"),
              QJsonDocument::fromJson(before).object().value(u"transcript"));
    Meeting expected = original;
    expected.customTitle = changed.customTitle;
    // Byte for byte what encoding the full meeting gives, so a file does not show whether its
    // transcript was ever decoded.
    EXPECT_EQ(after, *expected.encode());

    store = open();
    EXPECT_EQ(*store->meeting(id), expected);
    // Asks for the segments, which decodes them. They must equal the ones written at the start.
    EXPECT_EQ(store->meeting(id)->transcript.segments(), original.transcript.segments());
}

TEST_F(MeetingStoreTest, ACrashLeftMeetingEndsWithItsLastAudioWriteAndFails)
{
    const QString id = QStringLiteral("2024-01-05_10-00-00");
    writeMeeting(id, makeMeeting(id, utc(2024, 1, 5, 10, 0), MeetingStatus::recording));
    writeRaw(folder(id) + QStringLiteral("/mic.wav"), "RIFF");
    writeRaw(folder(id) + QStringLiteral("/system.wav"), "RIFF");
    // The times are set after both files are written. The microphone's last write is at 10:42 and
    // the system sound's at 10:45, so the later one, 10:45, becomes the end of the meeting.
    setModified(folder(id) + QStringLiteral("/mic.wav"), utc(2024, 1, 5, 10, 42));
    setModified(folder(id) + QStringLiteral("/system.wav"), utc(2024, 1, 5, 10, 45));

    auto store = open();
    const auto loaded = store->meeting(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->endedAt, utc(2024, 1, 5, 10, 45));
    EXPECT_EQ(loaded->status, MeetingStatus::failed);
    EXPECT_EQ(loaded->statusDetail, kInterrupted);
    // Repaired in memory only, until the next save.
    EXPECT_EQ(statusInFile(fileOf(id)), "recording");
    // An ordinary save of the loaded meeting is what brings the repair to the file.
    store->save(*loaded);
    store->flush();
    EXPECT_EQ(statusInFile(fileOf(id)), "failed");
}

TEST_F(MeetingStoreTest, RepairByStatusAndEnd)
{
    const QDateTime start = utc(2024, 1, 5, 10, 0);
    const QDateTime micTime = utc(2024, 1, 5, 10, 30);
    // One row is a stored state and what the load should make of it. All rows are written first
    // and loaded by one store.
    struct Case {
        const char* name;
        MeetingStatus status;
        std::optional<QDateTime> endedAt;
        bool withMic;
        MeetingStatus expectedStatus;
        std::optional<QString> expectedDetail;
        QDateTime expectedEnd;
    };
    // Two separate rules are at work. An end that is stored is kept, otherwise the last audio
    // write is used, and failing that the start. The status becomes failed only for work in
    // progress. In the row "failed" the stored end, 5 seconds after the start, wins over audio
    // written 30 minutes after it.
    const std::vector<Case> cases = {
        {"transcribing", MeetingStatus::transcribing, std::nullopt, true, MeetingStatus::failed, kInterrupted, micTime},
        {"summarizing", MeetingStatus::summarizing, start.addSecs(60), false, MeetingStatus::failed, kInterrupted, start.addSecs(60)},
        // A finished meeting without end or audio ends when it started.
        {"done-no-audio", MeetingStatus::done, std::nullopt, false, MeetingStatus::done, std::nullopt, start},
        {"done-with-mic", MeetingStatus::done, std::nullopt, true, MeetingStatus::done, std::nullopt, micTime},
        {"failed", MeetingStatus::failed, start.addSecs(5), true, MeetingStatus::failed, QStringLiteral("Sin audio"), start.addSecs(5)},
    };
    for (const auto& c : cases) {
        Meeting m = makeMeeting(QString::fromLatin1(c.name), start, c.status);
        m.endedAt = c.endedAt;
        // A meeting that had already failed keeps its own reason, and the interruption text must
        // not replace it.
        if (c.status == MeetingStatus::failed)
            m.statusDetail = QStringLiteral("Sin audio");
        writeMeeting(m.id, m);
        if (c.withMic) {
            writeRaw(folder(m.id) + QStringLiteral("/mic.wav"), "RIFF");
            setModified(folder(m.id) + QStringLiteral("/mic.wav"), micTime);
        }
    }
    auto store = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = store->meeting(QString::fromLatin1(c.name));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->status, c.expectedStatus);
        EXPECT_EQ(m->statusDetail, c.expectedDetail);
        EXPECT_EQ(m->endedAt, c.expectedEnd);
    }
}

TEST_F(MeetingStoreTest, OneThreadAndManyLoadTheSameList)
{
    // Equal starts, damaged files, folders without a file, a crash-left
    // meeting and two files sharing an id, across many folders.
    for (int i = 0; i < 120; ++i) {
        // Zero-padded to three digits, so order by name is also order by number.
        const QString name = QStringLiteral("m%1").arg(i, 3, 10, QChar(u'0'));
        // Taken for i = 0, 17, 34 and so on to 119, which makes 8 damaged files. This branch comes
        // first, so 0 is damaged although it is a multiple of the other divisors as well.
        if (i % 17 == 0) {
            writeRaw(fileOf(name), "{ damaged");
        } else if (i % 23 == 0) {
            // Taken for i = 23, 46, 69, 92 and 115, so 5 folders have no file. They are missing
            // from the list but not counted as unreadable.
            QDir().mkpath(folder(name));
        } else {
            // Start dates repeat every five numbers, so many meetings tie and their order must
            // come from the folder names. The shared id goes to 31, 62 and 93, since 0 is damaged.
            Meeting m = makeMeeting(i % 31 == 0 ? QStringLiteral("shared") : name, utc(2024, 1, 1 + i % 5, 9, 0),
                                    i % 13 == 0 ? MeetingStatus::transcribing : MeetingStatus::done);
            // Interrupted meetings get no end here, so every load has to work one out and arrive
            // at the same value.
            if (i % 13 != 0)
                m.endedAt = m.startedAt.addSecs(600);
            writeMeeting(name, m);
        }
    }
    // Covers the whole sandbox, not only the meetings folder, so a stray write elsewhere would
    // show as well.
    const auto before = snapshot(sandbox.path());

    auto one = std::make_unique<MeetingStore>(root(), clock, nullptr, 1);
    const auto afterOne = snapshot(sandbox.path());
    // The first load gave one of the two sharing files a fresh id; the next
    // loads find it saved and change nothing more.
    EXPECT_NE(afterOne, before);
    auto many = std::make_unique<MeetingStore>(root(), clock, nullptr, 8);
    auto again = std::make_unique<MeetingStore>(root(), clock, nullptr, 1);
    EXPECT_EQ(snapshot(sandbox.path()), afterOne);

    // 120 folders less 8 damaged and 5 without a file leaves 107 meetings.
    ASSERT_EQ(one->meetings().size(), 120u - 8u - 5u);
    EXPECT_EQ(one->saveError(), std::optional(QStringLiteral("8 reuniones no se pudieron leer. Siguen en la carpeta de Kavu.")));
    for (const auto* other : {many.get(), again.get()}) {
        // Compares the meetings in full and in order, so a difference in the repair, the ids or
        // the sorting between one thread and eight would show.
        EXPECT_EQ(other->meetings(), one->meetings());
        EXPECT_EQ(other->saveError(), one->saveError());
    }
}

TEST_F(MeetingStoreTest, APreloadedStoreLoadsAsADirectOne)
{
    // Damaged files, three files sharing an id and interrupted meetings.
    for (int i = 0; i < 40; ++i) {
        // Of the 40 numbers, 0, 9, 18, 27 and 36 are damaged. The shared id goes to 11, 22 and 33,
        // and the interrupted ones are 7, 14, 21, 28 and 35.
        const QString name = QStringLiteral("m%1").arg(i, 2, 10, QChar(u'0'));
        if (i % 9 == 0)
            writeRaw(fileOf(name), "{ damaged");
        else
            writeMeeting(name, makeMeeting(i % 11 == 0 ? QStringLiteral("shared") : name, utc(2024, 1, 1 + i % 3, 9, 0),
                                           i % 7 == 0 ? MeetingStatus::summarizing : MeetingStatus::done));
    }
    // A second, separate root with one meeting. It shows that a preload is matched to its folder
    // and not handed to whichever store comes first.
    const QString other = sandbox.filePath(QStringLiteral("other"));
    writeRaw(other + QStringLiteral("/meetings/only/meeting.json"),
             *makeMeeting(QStringLiteral("only"), utc(2024, 3, 1, 9, 0)).encode());
    const auto before = snapshot(sandbox.path());

    // The counter belongs to the process, so other tests may have raised it. Only the difference
    // from here on is meaningful.
    const int takenBefore = preloadsTaken();
    preloadMeetings(root());
    // A second preload while one waits changes nothing.
    preloadMeetings(other);
    // A store of another folder loads by itself meanwhile.
    auto elsewhere = std::make_unique<MeetingStore>(other, clock);
    ASSERT_EQ(elsewhere->meetings().size(), 1u);
    EXPECT_EQ(elsewhere->meetings().front().id, QStringLiteral("only"));
    // Had the second preload replaced the first, the store for the other folder would have taken
    // it and the count would have gone up.
    EXPECT_EQ(preloadsTaken(), takenBefore);

    auto preloaded = std::make_unique<MeetingStore>(root(), clock);
    // This store took the preload; none of the later ones does.
    EXPECT_EQ(preloadsTaken(), takenBefore + 1);
    const auto afterPreloaded = snapshot(sandbox.path());
    // Two of the files sharing an id got fresh ones and were saved; the
    // damaged ones are left byte for byte and reported.
    EXPECT_NE(afterPreloaded, before);
    // The message must come out although the reading was done before this store existed.
    EXPECT_EQ(preloaded->saveError(), std::optional(QStringLiteral("5 reuniones no se pudieron leer. Siguen en la carpeta de Kavu.")));
    EXPECT_EQ(logLinesStartingWith(QStringLiteral("Kavu: no se pudo leer una reunión: ")).size(), 5);
    for (const int i : {0, 9, 18, 27, 36})
        EXPECT_EQ(readAll(fileOf(QStringLiteral("m%1").arg(i, 2, 10, QChar(u'0')))), QByteArray("{ damaged"));

    // Loads made afterwards, on one thread and on the default ones, find the
    // same and change nothing more.
    auto direct = std::make_unique<MeetingStore>(root(), clock, nullptr, 1);
    auto again = std::make_unique<MeetingStore>(root(), clock);
    EXPECT_EQ(snapshot(sandbox.path()), afterPreloaded);
    EXPECT_EQ(preloadsTaken(), takenBefore + 1);
    // 40 files less the 5 damaged ones leaves 35 meetings.
    ASSERT_EQ(preloaded->meetings().size(), 35u);
    for (const auto* store : {direct.get(), again.get()}) {
        EXPECT_EQ(store->meetings(), preloaded->meetings());
        EXPECT_EQ(store->saveError(), preloaded->saveError());
    }
}

TEST_F(MeetingStoreTest, LoadSortsNewestFirstKeepingNameOrderForEqualStarts)
{
    // Written as "c" before "a", so the order of writing cannot pass for the order by name. Those
    // two share a start and come out as "a", "c", between the newest "d" and the oldest "b".
    writeMeeting(QStringLiteral("c"), makeMeeting(QStringLiteral("c"), utc(2024, 1, 3, 9, 0)));
    writeMeeting(QStringLiteral("a"), makeMeeting(QStringLiteral("a"), utc(2024, 1, 3, 9, 0)));
    writeMeeting(QStringLiteral("b"), makeMeeting(QStringLiteral("b"), utc(2024, 1, 1, 9, 0)));
    writeMeeting(QStringLiteral("d"), makeMeeting(QStringLiteral("d"), utc(2024, 2, 1, 9, 0)));
    auto store = open();
    std::vector<QString> order;
    for (const auto& m : store->meetings())
        order.push_back(m.id);
    EXPECT_EQ(order, (std::vector<QString>{"d", "a", "c", "b"}));
}

TEST_F(MeetingStoreTest, MissingMeetingsFolderIsCreatedWithItsParents)
{
    // Makes sure the fixture left the root absent. Otherwise this test would show nothing about
    // creating it.
    ASSERT_FALSE(QFileInfo::exists(root()));
    auto store = open();
    EXPECT_TRUE(QFileInfo(meetingsDir()).isDir());
    EXPECT_TRUE(store->meetings().empty());
    EXPECT_FALSE(store->saveError().has_value());
}

// ---------------------------------------------------------------- deleting

TEST_F(MeetingStoreTest, RemoveMovesTheWholeFolderToTheTrash)
{
    auto store = open();
    const auto created = store->create(QStringLiteral("Zoom"));
    ASSERT_TRUE(created);
    writeRaw(folder(created->id) + QStringLiteral("/voices.json"), "{\"samples\": []}");
    writeRaw(folder(created->id) + QStringLiteral("/mic.wav"), "RIFF");

    // No flush comes first, so the file from create() may still be on its way to the disk. It is
    // expected in the Trash below, so remove() has to deal with that pending write itself.
    store->remove(created->id);
    EXPECT_FALSE(store->saveError().has_value()) << store->saveError().value_or("").toStdString();
    EXPECT_FALSE(store->meeting(created->id).has_value());
    EXPECT_FALSE(QFileInfo::exists(folder(created->id)));
    // The voice samples are deleted, never kept in the Trash; the rest goes there.
    EXPECT_FALSE(QFileInfo::exists(trashed(created->id) + QStringLiteral("/voices.json")));
    EXPECT_TRUE(QFileInfo::exists(trashed(created->id) + QStringLiteral("/meeting.json")));
    EXPECT_EQ(readAll(trashed(created->id) + QStringLiteral("/mic.wav")), "RIFF");
}

TEST_F(MeetingStoreTest, RemoveOfAFolderNotInTheListTrashesItAndKeepsTheList)
{
    writeMeeting(QStringLiteral("a"), makeMeeting(QStringLiteral("a"), utc(2024, 1, 1, 9, 0)));
    auto store = open();
    // Made after the load, so the store does not know it as a meeting and must take the id as the
    // name of a folder.
    QDir().mkpath(folder(QStringLiteral("stray")));
    store->remove(QStringLiteral("stray"));
    EXPECT_FALSE(store->saveError().has_value());
    EXPECT_TRUE(QFileInfo(trashed(QStringLiteral("stray"))).isDir());
    // Removing something that is not listed must leave the listed meeting where it is.
    EXPECT_EQ(store->meetings().size(), 1u);
}

TEST_F(MeetingStoreTest, RemoveOfAMissingFolderReportsAndKeepsTheMeeting)
{
    writeMeeting(QStringLiteral("a"), makeMeeting(QStringLiteral("a"), utc(2024, 1, 1, 9, 0)));
    auto store = open();
    ASSERT_TRUE(QDir(folder(QStringLiteral("a"))).removeRecursively());
    store->remove(QStringLiteral("a"));
    EXPECT_EQ(store->saveError(), kTrashFailed + kFileFailed);
    // Nothing was moved, so the meeting stays listed and the user can see that the removal did not
    // happen.
    EXPECT_TRUE(store->meeting(QStringLiteral("a")).has_value());
}

TEST_F(MeetingStoreTest, AFailedMoveToTheTrashStillDeletesTheVoiceSamples)
{
    writeMeeting(QStringLiteral("a"), makeMeeting(QStringLiteral("a"), utc(2024, 1, 1, 9, 0)));
    writeRaw(folder(QStringLiteral("a")) + QStringLiteral("/voices.json"), "voices");
    // A plain file where the Trash folder should be: the move cannot happen.
    writeRaw(dataHome() + QStringLiteral("/Trash"), "not a folder");
    auto store = open();
    store->remove(QStringLiteral("a"));
    ASSERT_TRUE(store->saveError().has_value());
    EXPECT_TRUE(store->saveError()->startsWith(kTrashFailed)) << store->saveError()->toStdString();
    EXPECT_TRUE(store->meeting(QStringLiteral("a")).has_value());
    // The voice samples go even when the move fails, while the meeting file checked next stays in
    // place. A failed removal is therefore not without effect.
    EXPECT_FALSE(QFileInfo::exists(folder(QStringLiteral("a")) + QStringLiteral("/voices.json")));
    EXPECT_TRUE(QFileInfo::exists(fileOf(QStringLiteral("a"))));
}

// ---------------------------------------------------------------- folders

TEST_F(MeetingStoreTest, AMeetingStaysInTheFolderItWasLoadedFrom)
{
    // The file names another meeting's folder; everything stays in its own.
    writeMeeting(QStringLiteral("own"), makeMeeting(QStringLiteral("victim"), utc(2024, 1, 1, 9, 0)));
    // From here on an id and a folder name pull apart: the id "victim" belongs to the file in
    // "own", while the folder "victim" holds an unreadable file. Their audio ends at different
    // hours, 10:00 and 11:00, so the loaded end tells which folder was read.
    writeRaw(fileOf(QStringLiteral("victim")), "{ unreadable");
    writeRaw(folder(QStringLiteral("victim")) + QStringLiteral("/mic.wav"), "RIFF");
    setModified(folder(QStringLiteral("victim")) + QStringLiteral("/mic.wav"), utc(2024, 1, 1, 11, 0));
    writeRaw(folder(QStringLiteral("own")) + QStringLiteral("/mic.wav"), "RIFF");
    setModified(folder(QStringLiteral("own")) + QStringLiteral("/mic.wav"), utc(2024, 1, 1, 10, 0));

    auto store = open();
    auto loaded = store->meeting(QStringLiteral("victim"));
    ASSERT_TRUE(loaded);
    // The repair reads the audio of the folder it came from.
    EXPECT_EQ(loaded->endedAt, utc(2024, 1, 1, 10, 0));

    loaded->notes = QStringLiteral("propias");
    store->save(*loaded);
    store->flush();
    EXPECT_TRUE(store->unsaved().isEmpty());
    // The save went to the folder the meeting was loaded from, although its id names the other
    // one. A path built from the id would have overwritten the unreadable file.
    EXPECT_EQ(Meeting::decode(readAll(fileOf(QStringLiteral("own"))))->notes, "propias");
    EXPECT_EQ(readAll(fileOf(QStringLiteral("victim"))), "{ unreadable");

    // Given by id, but what has to go is the folder behind it, "own". The folder with that very
    // name stays.
    store->remove(QStringLiteral("victim"));
    EXPECT_FALSE(QFileInfo::exists(folder(QStringLiteral("own"))));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("own")) + QStringLiteral("/meeting.json")));
    EXPECT_EQ(readAll(fileOf(QStringLiteral("victim"))), "{ unreadable");
    EXPECT_FALSE(store->meeting(QStringLiteral("victim")).has_value());

    // A stale copy saved after the delete does not land in the other folder.
    store->save(*loaded);
    store->flush();
    // After the delete the id is no longer tied to "own", so it points at the folder of the same
    // name. The file there is not this meeting's, and the save is refused instead of overwriting
    // it.
    EXPECT_TRUE(store->unsaved().contains(QStringLiteral("victim")));
    EXPECT_EQ(readAll(fileOf(QStringLiteral("victim"))), "{ unreadable");
}

TEST_F(MeetingStoreTest, TwoFilesWithOneIdStayTwoMeetingsEachSavedInItsOwnFolder)
{
    struct Case {
        const char* name;
        QStringList folders;      // in the order written; all hold id "x"
        QString keeps;            // the folder whose meeting keeps "x"
        std::map<QString, QString> fresh; // folder -> its new id
        bool alsoIdB = false;     // a folder "d" holds a meeting with id "b"
    };
    // A meeting that loses the shared id takes its folder's name. In the last case "a" keeps "x"
    // as the first by name. "b" would take "b", but the meeting in "d" uses that already, so it
    // becomes "b-2", and "c" is free for the third.
    const Case cases[] = {
        {"first in name order keeps the id", {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a"),
         {{QStringLiteral("b"), QStringLiteral("b")}}},
        {"the folder named after the id keeps it", {QStringLiteral("a"), QStringLiteral("x")}, QStringLiteral("x"),
         {{QStringLiteral("a"), QStringLiteral("a")}}},
        // A folder name another meeting already uses as its id is not reused.
        {"fresh ids avoid ids in use", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         QStringLiteral("a"), {{QStringLiteral("b"), QStringLiteral("b-2")}, {QStringLiteral("c"), QStringLiteral("c")}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(meetingsDir()).removeRecursively();
        for (const QString& name : c.folders) {
            Meeting m = makeMeeting(QStringLiteral("x"), utc(2024, 1, 1, 9, 0));
            // The title records the folder a meeting was written to, so it can be recognised after
            // its id has changed.
            m.title = QStringLiteral("de ") + name;
            writeMeeting(name, m);
        }
        if (c.alsoIdB)
            writeMeeting(QStringLiteral("d"), makeMeeting(QStringLiteral("b"), utc(2024, 1, 1, 8, 0)));

        auto store = open();
        // No meeting is dropped because of the clash, and the set below checks that no two ids are
        // equal.
        EXPECT_EQ(qsizetype(store->meetings().size()), c.folders.size() + (c.alsoIdB ? 1 : 0));
        EXPECT_FALSE(store->saveError().has_value());
        QSet<QString> ids;
        for (const Meeting& m : store->meetings())
            ids.insert(m.id);
        EXPECT_EQ(ids.size(), qsizetype(store->meetings().size()));

        ASSERT_TRUE(store->meeting(QStringLiteral("x")));
        EXPECT_EQ(store->meeting(QStringLiteral("x"))->title, QStringLiteral("de ") + c.keeps);
        for (const auto& [folderName, id] : c.fresh) {
            const auto moved = store->meeting(id);
            ASSERT_TRUE(moved) << id.toStdString();
            EXPECT_EQ(moved->title, QStringLiteral("de ") + folderName);
            // The new id is already in its own file.
            EXPECT_EQ(Meeting::decode(readAll(fileOf(folderName)))->id, id);

            // Editing under the fresh id must reach the meeting's own folder, even where the id is
            // not the folder's name, as with "b-2".
            Meeting edited = *moved;
            edited.notes = QStringLiteral("notas de ") + folderName;
            store->save(edited);
            store->flush();
            EXPECT_TRUE(store->unsaved().isEmpty());
            EXPECT_EQ(Meeting::decode(readAll(fileOf(folderName)))->notes, edited.notes);
        }
        Meeting kept = *store->meeting(QStringLiteral("x"));
        kept.notes = QStringLiteral("las buenas");
        store->save(kept);
        store->flush();
        // Read last, after the others were saved under their new ids, so it also shows that none
        // of those saves landed in this folder.
        const auto keptFile = Meeting::decode(readAll(fileOf(c.keeps)));
        EXPECT_EQ(keptFile->id, QStringLiteral("x"));
        EXPECT_EQ(keptFile->title, QStringLiteral("de ") + c.keeps);
        EXPECT_EQ(keptFile->notes, QStringLiteral("las buenas"));

        // The next start lists the same meetings under the same ids.
        auto again = open();
        // The fresh ids were written on the first load, so a second one finds no clash left and
        // has nothing to rename.
        EXPECT_EQ(again->meetings().size(), store->meetings().size());
        for (const Meeting& m : store->meetings())
            EXPECT_TRUE(again->meeting(m.id)) << m.id.toStdString();
    }
}

TEST_F(MeetingStoreTest, AFreshIdIsSavedWithoutTheRepairOfAnInterruptedMeeting)
{
    // The copy that gets a fresh id is written at once; its repair (an
    // interrupted processing counts as failed) stays in memory, as for any
    // other meeting.
    writeMeeting(QStringLiteral("a"), makeMeeting(QStringLiteral("x"), utc(2024, 1, 1, 9, 0)));
    // This copy starts a day later and would be listed first. The id still stays with "a", because
    // the choice goes by folder name and not by date.
    writeMeeting(QStringLiteral("b"), makeMeeting(QStringLiteral("x"), utc(2024, 1, 2, 9, 0), MeetingStatus::summarizing));
    auto store = open();
    const auto moved = store->meeting(QStringLiteral("b"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, MeetingStatus::failed);
    EXPECT_EQ(moved->statusDetail, kInterrupted);
    const auto file = Meeting::decode(readAll(fileOf(QStringLiteral("b"))));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->id, QStringLiteral("b"));
    // The file got the new id but kept its stored status. Writing the repair along with the id
    // would have made this failed.
    EXPECT_EQ(file->status, MeetingStatus::summarizing);
    EXPECT_NE(file->statusDetail, std::optional(kInterrupted));
}

TEST_F(MeetingStoreTest, IdsThatAreNoPlainFolderNameAreRefused)
{
    writeMeeting(QStringLiteral("a"), makeMeeting(QStringLiteral("a"), utc(2024, 1, 1, 9, 0)));
    writeMeeting(QStringLiteral("b"), makeMeeting(QStringLiteral("c"), utc(2024, 1, 1, 9, 0)));
    writeRaw(fileOf(QStringLiteral("broken")), "{ unreadable");
    auto store = open();
    // Taken after the store is open, so anything the load itself wrote is already part of it.
    const auto before = snapshot(sandbox.path());

    // An empty id or a dot would mean the meetings folder itself, and the ones with ".." or a
    // leading slash lead out of it or back to it. The zero character would cut a path short in a
    // system call.
    const QStringList refused = {
        QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../a"), QStringLiteral("a/.."),
        QStringLiteral("../../root"), QStringLiteral("/tmp"), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
        // Folders whose file belongs to another meeting, readable or not.
        QStringLiteral("b"), QStringLiteral("broken"),
    };
    for (const QString& id : refused) {
        SCOPED_TRACE(id.toStdString());
        Meeting m = makeMeeting(id, utc(2024, 1, 2, 9, 0));
        store->save(m);
        // No flush is needed here. A refused id never gets as far as a write, so the failure is
        // known when save() returns.
        EXPECT_TRUE(store->unsaved().contains(id));
        ASSERT_TRUE(store->saveError().has_value());
        EXPECT_TRUE(store->saveError()->startsWith(kSaveFailed));
        EXPECT_GT(store->saveError()->size(), kSaveFailed.size());

        store->remove(id);
        // The error holds the latest failure, so the text from the save gives way to the one from
        // the removal.
        EXPECT_TRUE(store->saveError()->startsWith(kTrashFailed));
    }
    // One comparison after all the ids: no save wrote a file and no removal moved one.
    EXPECT_EQ(snapshot(sandbox.path()), before);
}

// ---------------------------------------------------------------- data folder

TEST_F(MeetingStoreTest, TheFormerFolderMovesToTheNewNameOnce)
{
    // Only the folder with the former name exists here, which is the one case where it is moved.
    writeRaw(dataHome() + QStringLiteral("/Velkor/meetings/a/meeting.json"), "contents");
    EXPECT_EQ(MeetingStore::resolveRoot(dataHome()), dataHome() + QStringLiteral("/Kavu"));
    EXPECT_FALSE(QFileInfo::exists(dataHome() + QStringLiteral("/Velkor")));
    EXPECT_EQ(readAll(dataHome() + QStringLiteral("/Kavu/meetings/a/meeting.json")), "contents");
    EXPECT_TRUE(logLinesStartingWith(QStringLiteral("Kavu: no se pudo mover")).isEmpty());
}

TEST_F(MeetingStoreTest, WithBothFoldersTheNewOneServesAndTheOldStays)
{
    writeRaw(dataHome() + QStringLiteral("/Velkor/old.txt"), "old");
    writeRaw(dataHome() + QStringLiteral("/Kavu/new.txt"), "new");
    const auto before = snapshot(dataHome());
    EXPECT_EQ(MeetingStore::resolveRoot(dataHome()), dataHome() + QStringLiteral("/Kavu"));
    // With both present nothing is merged or moved, so the content of the former folder stays out
    // of use but intact.
    EXPECT_EQ(snapshot(dataHome()), before);
}

TEST_F(MeetingStoreTest, WithNeitherFolderTheNewOneIsNamedButNotMade)
{
    // The data home itself exists, so the missing folder below is not just a missing parent.
    QDir().mkpath(dataHome());
    EXPECT_EQ(MeetingStore::resolveRoot(dataHome()), dataHome() + QStringLiteral("/Kavu"));
    EXPECT_FALSE(QFileInfo::exists(dataHome() + QStringLiteral("/Kavu")));
}

TEST_F(MeetingStoreTest, AFailedMoveLogsAndServesFromTheOldFolder)
{
    writeRaw(dataHome() + QStringLiteral("/Velkor/meetings/a/meeting.json"), "contents");
    // A dangling link holds the new name: not a folder to use, and the move
    // refuses to replace it.
    ASSERT_TRUE(QFile::link(dataHome() + QStringLiteral("/nowhere"), dataHome() + QStringLiteral("/Kavu")));
    // The answer has to be the folder that really holds the meetings. Returning the new name after
    // a failed move would start with an empty list.
    EXPECT_EQ(MeetingStore::resolveRoot(dataHome()), dataHome() + QStringLiteral("/Velkor"));
    EXPECT_EQ(readAll(dataHome() + QStringLiteral("/Velkor/meetings/a/meeting.json")), "contents");
    const QStringList lines = logLinesStartingWith(QStringLiteral("Kavu: no se pudo mover la carpeta de Velkor a Kavu: "));
    ASSERT_EQ(lines.size(), 1);
    // Longer than the fixed text, so the line also says why the move failed.
    EXPECT_GT(lines[0].size(), QStringLiteral("Kavu: no se pudo mover la carpeta de Velkor a Kavu: ").size());
}

TEST_F(MeetingStoreTest, TheDataFolderIsFixedAtFirstUse)
{
    // The first call decides for the whole process. It matches this test's own sandbox only if
    // nothing ran rootURL() earlier in the same process, so other tests should use root() or
    // resolveRoot().
    const QString first = MeetingStore::rootURL();
    EXPECT_EQ(first, dataHome() + QStringLiteral("/Kavu"));
    // The new value would lead to another folder if it were read again. Getting the first path
    // back shows that a change of environment cannot move the data while the program runs.
    qputenv("XDG_DATA_HOME", sandbox.filePath(QStringLiteral("elsewhere")).toUtf8());
    EXPECT_EQ(MeetingStore::rootURL(), first);
}

} // namespace
