/*
 * Runs a TaskStore over a real temporary folder and checks the statuses, typed to-dos and same or
 * not-same pairs it keeps, in memory and on disk. Statuses go to tasks.json and typed to-dos to
 * my-tasks.json, while the pairs go through Settings. Saves may still be on their way when a call
 * returns, so a test calls flush() or ends the store before it reads a file or opens a second
 * store to see what a reload gives. A fixed clock decides the update times and the names of
 * damaged files moved aside, and a recording telemetry collects events and save errors. Blocked
 * folders, damaged files and special files bring out the failures, where the store has to keep its
 * changes in memory and leave what it could not read in place.
 */
#include "records/TaskStore.h"

#include "BlockedFolder.h"
#include "support/SpecialFiles.h"
#include "records/TaskGrouping.h"
#include "support/RecordingTelemetry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace kavu;

namespace {

// In Unix seconds this is 1740996005, the number in the names of files moved aside below. It has
// no milliseconds, as the saved times have none either.
const QDateTime kNow(QDate(2025, 3, 3), QTime(10, 0, 5), QTimeZone::UTC);

// dir is declared first and so destroyed last, after the settings whose file lies in it. A test's
// own stores are locals of the test body and go before all of these members.
class TaskStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a folder that
        // was not made.
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("Kavu"));
        QDir().mkpath(root);
        // The settings file lies beside root, not in it, so files() lists what the store wrote and
        // nothing of the settings.
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
    }

    // May be called more than once in a test. Each store reads the files in root again, but all
    // share the one Settings object, so pairs reach a later store through that object.
    std::unique_ptr<TaskStore> open() { return std::make_unique<TaskStore>(telemetry, root, *settings, clock); }

    QString path(const QString& name) const { return root + u'/' + name; }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, just like an empty one, so a test that cares
    // about the difference asks QFile::exists() too.
    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList files() const { return QDir(root).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<Settings> settings;
    test::RecordingTelemetry telemetry;
    // Stands still until a test calls advance(), so times and file names can be written out in the
    // expectations.
    FixedClock clock{kNow};
};

// Created a day before kNow, so a createdAt wrongly taken from the clock would show as a
// difference.
AddedTask task(const QString& text, std::optional<QString> owner = std::nullopt)
{
    return AddedTask{QUuid::createUuid(), text, std::move(owner), kNow.addDays(-1)};
}

} // namespace

TEST_F(TaskStoreTest, FreshStoreIsAllOpenAndWritesNothing)
{
    auto store = open();
    // A key without an entry reads as open, so callers need no check for a missing one.
    EXPECT_EQ(store->status(QStringLiteral("m1|x")), ActionStatus::open);
    EXPECT_TRUE(store->ownTasks().empty());
    EXPECT_TRUE(store->sameAs().isEmpty());
    EXPECT_TRUE(files().isEmpty());
}

// Open is kept as the absence of an entry: setting it takes the key out of tasks.json and leaves
// an empty object. The event is sent all the same, one for each call.
TEST_F(TaskStoreTest, SettingOpenRemovesTheEntryAndEveryCallReports)
{
    auto store = open();
    const QString key = ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("enviar el informe"));
    store->set(ActionStatus::done, key);
    // Two spaces and capitals still find the entry made from the lower-case text, so status() has
    // to bring a text to the same key as taskKey() does.
    EXPECT_EQ(store->status(QStringLiteral("m1"), QStringLiteral("Enviar  el INFORME")), ActionStatus::done);
    store->flush();
    const QJsonObject saved = QJsonDocument::fromJson(read(QStringLiteral("tasks.json"))).object();
    EXPECT_EQ(saved.value(key).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    EXPECT_EQ(saved.value(key).toObject().value(QStringLiteral("updatedAt")).toString(), QStringLiteral("2025-03-03T10:00:05Z"));

    store->set(ActionStatus::open, key);
    store->flush();
    EXPECT_EQ(QJsonDocument::fromJson(read(QStringLiteral("tasks.json"))).object(), QJsonObject());
    ASSERT_EQ(telemetry.events.size(), 2u);
    EXPECT_EQ(telemetry.events[0].name, QStringLiteral("task_marked"));
    EXPECT_EQ(telemetry.events[0].properties, (std::map<QString, QString>{{"status", "done"}}));
    EXPECT_EQ(telemetry.events[1].properties, (std::map<QString, QString>{{"status", "open"}}));
}

// A list given to set() counts as one action: two keys give one event and one changed signal,
// where setEach() sends an event for each key. An empty list sends nothing and writes no file.
TEST_F(TaskStoreTest, ListOfKeysReportsAndWritesOnce)
{
    auto store = open();
    store->set(ActionStatus::dismissed, std::vector<QString>{});
    EXPECT_TRUE(telemetry.events.empty());
    EXPECT_TRUE(files().isEmpty());

    int changes = 0;
    QObject::connect(store.get(), &TaskStore::changed, [&] { ++changes; });
    store->set(ActionStatus::dismissed, std::vector<QString>{QStringLiteral("m1|a"), QStringLiteral("m2|b")});
    EXPECT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(changes, 1);
    store->flush();
    EXPECT_EQ(QJsonDocument::fromJson(read(QStringLiteral("tasks.json"))).object().size(), 2);
}

// A row's marking of its whole group: an event per key, one change, one write.
TEST_F(TaskStoreTest, EachKeyOfAMarkingReportsAndTheFileIsWrittenOnce)
{
    auto store = open();
    store->setEach(ActionStatus::done, {});
    EXPECT_TRUE(telemetry.events.empty());
    EXPECT_TRUE(files().isEmpty());

    int changes = 0;
    QObject::connect(store.get(), &TaskStore::changed, [&] { ++changes; });
    const std::vector<QString> keys{QStringLiteral("m1|a"), QStringLiteral("m2|b"), QStringLiteral("m3|c")};
    {
        test::BlockedFolder blocked(root);
        ASSERT_TRUE(blocked.ok());
        // Under a blocked folder the error is recorded before the call returns, so it can be
        // counted without a flush. A write for each key would have left three errors.
        store->setEach(ActionStatus::done, keys);
        EXPECT_EQ(telemetry.errors.size(), 1u) << "one write for the three";
    }
    ASSERT_EQ(telemetry.events.size(), 3u);
    for (const auto& event : telemetry.events)
        EXPECT_EQ(event.properties, (std::map<QString, QString>{{"status", "done"}}));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(files().isEmpty()) << "nothing written while the folder was blocked";

    // The three marks that could not be saved are still in memory, so the save for this one key
    // writes all four entries.
    store->setEach(ActionStatus::dismissed, {QStringLiteral("m4|d")});
    EXPECT_EQ(changes, 2);
    store->flush();
    const QJsonObject saved = QJsonDocument::fromJson(read(QStringLiteral("tasks.json"))).object();
    EXPECT_EQ(saved.keys(), QStringList({"m1|a", "m2|b", "m3|c", "m4|d"}));
    auto reloaded = open();
    for (const QString& key : keys)
        EXPECT_EQ(reloaded->status(key), ActionStatus::done);
    EXPECT_EQ(reloaded->status(QStringLiteral("m4|d")), ActionStatus::dismissed);
}

TEST_F(TaskStoreTest, EverythingSurvivesAReload)
{
    const AddedTask typed = task(QStringLiteral("Pagar la factura"), QStringLiteral("Ana"));
    {
        // There is no flush in this block: the store's destructor at its end has to see the writes
        // through before the next store reads the files.
        auto store = open();
        store->set(ActionStatus::done, QStringLiteral("m1|a"));
        store->set(ActionStatus::dismissed, QStringLiteral("m1|b"));
        store->appendOwn(typed);
        store->markSame({TaskGrouping::pairKey(QStringLiteral("m1|a"), QStringLiteral("m2|a"))});
        store->markNotSame(QStringLiteral("m3|c"), QStringLiteral("m1|c"));
    }
    auto store = open();
    EXPECT_EQ(store->status(QStringLiteral("m1|a")), ActionStatus::done);
    EXPECT_EQ(store->status(QStringLiteral("m1|b")), ActionStatus::dismissed);
    // The file keeps whole seconds, as in 2025-03-03T10:00:05Z, so the time compares equal after
    // the reload.
    EXPECT_EQ(store->entry(QStringLiteral("m1|a"))->updatedAt, kNow);
    ASSERT_EQ(store->ownTasks().size(), 1u);
    EXPECT_EQ(store->ownTasks()[0], typed);
    EXPECT_EQ(store->sameAs(), QSet<QString>({TaskGrouping::pairKey(QStringLiteral("m1|a"), QStringLiteral("m2|a"))}));
    // Marked as m3|c with m1|c, but kept as m1|c first with U+21C4 between. A pair has one form
    // whatever the order of the arguments, so it cannot be stored twice.
    EXPECT_EQ(store->notSame(), QSet<QString>({QStringLiteral("m1|c\u21C4m3|c")}));
}

TEST_F(TaskStoreTest, MarksKeepTheUsersWord)
{
    auto store = open();
    const QString pair = TaskGrouping::pairKey(QStringLiteral("m1|a"), QStringLiteral("m2|a"));
    store->markSame({pair});
    // Marked different in either order: one pair, and it leaves sameAs.
    store->markNotSame(QStringLiteral("m2|a"), QStringLiteral("m1|a"));
    store->markNotSame(QStringLiteral("m1|a"), QStringLiteral("m2|a"));
    EXPECT_EQ(store->notSame(), QSet<QString>({pair}));
    EXPECT_TRUE(store->sameAs().isEmpty());
    EXPECT_EQ(settings->stringList(QStringLiteral("tasksSameAs")), QStringList());
    // A later automatic finding does not undo it.
    store->markSame({pair});
    EXPECT_TRUE(store->sameAs().isEmpty());

    // A pair already there writes nothing.
    const QString other = TaskGrouping::pairKey(QStringLiteral("m5|x"), QStringLiteral("m6|x"));
    store->markSame({other});
    // Taking the setting away behind the store's back makes a write visible: had the second
    // markSame() saved, the key would be back.
    settings->remove(QStringLiteral("tasksSameAs"));
    store->markSame({other});
    EXPECT_FALSE(settings->contains(QStringLiteral("tasksSameAs")));
}

// Neither setting holds a list: one is a string, the other a number. The string must not turn into
// a set with m1|a in it, and the store must still open.
TEST_F(TaskStoreTest, SettingsOfTheWrongKindReadAsEmpty)
{
    settings->setString(QStringLiteral("tasksSameAs"), QStringLiteral("m1|a"));
    settings->setNumber(QStringLiteral("tasksNotSame"), 3);
    auto store = open();
    EXPECT_TRUE(store->sameAs().isEmpty());
    EXPECT_TRUE(store->notSame().isEmpty());
}

TEST_F(TaskStoreTest, OwnItemsAndDeletion)
{
    auto store = open();
    const AddedTask mine = task(QStringLiteral("Llamar"));
    const AddedTask legal = task(QStringLiteral("Firmar"), QStringLiteral("Equipo Legal (externo)"));
    store->appendOwn(mine);
    store->appendOwn(legal);

    // With an empty user name, a to-do without an owner is the user's own and shows Yo, while one
    // with a named owner is not.
    const auto items = store->ownItems(QString());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].key, ActionItem::ownKey(mine.id));
    EXPECT_EQ(items[0].owner, QStringLiteral("Yo"));
    EXPECT_TRUE(items[0].isMine);
    // A typed to-do belongs to no meeting, so createdAt takes the place of the meeting's date and
    // the meeting id stays empty.
    EXPECT_EQ(items[0].meetingDate, mine.createdAt);
    EXPECT_TRUE(items[0].meetingID.isEmpty());
    EXPECT_FALSE(items[1].isMine);
    // The owner reads Equipo Legal (externo) and the user Equipo Legal, so isMine cannot come from
    // a plain comparison of the two texts.
    EXPECT_TRUE(store->ownItems(QStringLiteral("Equipo Legal"))[1].isMine);

    // Marked first so that the deletion has an entry to take with it: the status falls back to
    // open once the to-do is gone.
    store->set(ActionStatus::done, ActionItem::ownKey(mine.id));
    store->deleteOwn(mine.id);
    store->flush();
    ASSERT_EQ(store->ownTasks().size(), 1u);
    EXPECT_EQ(store->status(ActionItem::ownKey(mine.id)), ActionStatus::open);

    // An unknown identifier still rewrites both files, unchanged.
    QFile::remove(path(QStringLiteral("tasks.json")));
    const QByteArray own = read(QStringLiteral("my-tasks.json"));
    store->deleteOwn(QUuid::createUuid());
    store->flush();
    EXPECT_EQ(read(QStringLiteral("my-tasks.json")), own);
    // tasks.json was removed just above, so finding it again proves the rewrite, while
    // my-tasks.json is compared byte for byte.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("tasks.json"))));
}

TEST_F(TaskStoreTest, DamagedFilesAreMovedAsideAlone)
{
    struct Case { QString file; QByteArray bytes; };
    const QByteArray goodTasks = R"({"m1|a": {"status": "done", "updatedAt": "2025-03-01T08:00:00Z"}})";
    const QByteArray goodOwn = R"([{"id": "6F1C2B7E-9D3A-4C1B-8E2F-0A1B2C3D4E5F", "text": "Pagar", "createdAt": "2025-03-01T08:00:00Z"}])";
    // Valid JSON is not enough. An unknown status, a fraction of a second, a missing updatedAt or
    // createdAt, or an id that is no UUID each condemns the whole file, not just its entry.
    const std::vector<Case> cases = {
        {QStringLiteral("tasks.json"), R"({"m1|b": {"status": "archived", "updatedAt": "2025-03-01T08:00:00Z"}})"},
        {QStringLiteral("tasks.json"), R"({"m1|b": {"status": "done", "updatedAt": "2025-03-01T08:00:00.250Z"}})"},
        {QStringLiteral("tasks.json"), R"({"m1|b": {"status": "done"}})"},
        {QStringLiteral("tasks.json"), "not json"},
        {QStringLiteral("my-tasks.json"), "not json"},
        {QStringLiteral("my-tasks.json"), R"([{"id": "6F1C2B7E-9D3A-4C1B-8E2F-0A1B2C3D4E5F", "text": "Pagar"}])"},
        {QStringLiteral("my-tasks.json"), R"([{"id": "nope", "text": "Pagar", "createdAt": "2025-03-01T08:00:00Z"}])"},
    };
    for (const Case& c : cases) {
        // The clock stands still, so a file moved aside by the case before would hold the name
        // this case needs and the move would be refused.
        for (const QString& f : files())
            QFile::remove(path(f));
        const bool tasksDamaged = c.file == u"tasks.json";
        write(QStringLiteral("tasks.json"), tasksDamaged ? c.bytes : goodTasks);
        write(QStringLiteral("my-tasks.json"), tasksDamaged ? goodOwn : c.bytes);

        auto store = open();
        // For example, my-tasks.json becomes my-tasks.damaged-1740996005.json. The name is copied
        // first because replace() changes the string in place and c is const.
        const QString aside = QString(c.file).replace(QStringLiteral(".json"), QStringLiteral(".damaged-1740996005.json"));
        EXPECT_EQ(read(aside), c.bytes) << c.bytes.toStdString();
        EXPECT_FALSE(QFile::exists(path(c.file)));
        // The other file is read all the same.
        if (tasksDamaged) {
            EXPECT_EQ(store->status(QStringLiteral("m1|b")), ActionStatus::open);
            EXPECT_EQ(store->ownTasks().size(), 1u);
        } else {
            EXPECT_TRUE(store->ownTasks().empty());
            EXPECT_EQ(store->status(QStringLiteral("m1|a")), ActionStatus::done);
        }
    }
}

TEST_F(TaskStoreTest, DamagedFileThatCannotMoveIsNeverWrittenOver)
{
    const QByteArray damaged = R"({"m1|b": {"status": "archived", "updatedAt": "2025-03-01T08:00:00Z"}})";
    write(QStringLiteral("tasks.json"), damaged);
    // The aside name is taken, so the move is refused.
    write(QStringLiteral("tasks.damaged-1740996005.json"), "older");

    auto store = open();
    EXPECT_EQ(read(QStringLiteral("tasks.json")), damaged);
    // With the clock unmoved, the name for the damaged file is the same and still taken. The save
    // has to fail rather than destroy the only copy of those bytes, and the mark lives on in
    // memory.
    store->set(ActionStatus::done, QStringLiteral("m1|a"));
    EXPECT_EQ(read(QStringLiteral("tasks.json")), damaged);
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("tasks_save"));
    EXPECT_EQ(store->status(QStringLiteral("m1|a")), ActionStatus::done);

    // A second later the move succeeds and the save goes through.
    clock.advance(1);
    store->set(ActionStatus::dismissed, QStringLiteral("m1|c"));
    store->flush();
    // One second on, the name ends in 1740996006, which is free, and the older file keeps its own.
    // The save then carries m1|a from the failed attempt along with m1|c.
    EXPECT_EQ(read(QStringLiteral("tasks.damaged-1740996006.json")), damaged);
    EXPECT_EQ(read(QStringLiteral("tasks.damaged-1740996005.json")), QByteArray("older"));
    const QJsonObject saved = QJsonDocument::fromJson(read(QStringLiteral("tasks.json"))).object();
    EXPECT_EQ(saved.keys(), QStringList({"m1|a", "m1|c"}));
}

TEST_F(TaskStoreTest, AFileThatIsNoRegularFileIsLeftAloneAndSavesFail)
{
    // A device never ends and a FIFO waits for a writer: either would hold
    // the start for good.
    for (const char* name : {"tasks.json", "my-tasks.json"}) {
        for (const auto kind : {test::SpecialFile::deviceLink, test::SpecialFile::fifo}) {
            SCOPED_TRACE(testing::Message() << name << ", " << test::nameOf(kind));
            const QString file = path(QString::fromUtf8(name));
            ASSERT_TRUE(test::makeSpecialFile(kind, file));
            // The same telemetry serves all four rounds, so an error left from one round could
            // satisfy the check in the next.
            telemetry.errors.clear();
            // The load happens inside open(), so the watch has to be in place before the store is
            // made. stop() then tells whether the load waited at the FIFO.
            std::optional<test::FifoWatch> watch;
            if (kind == test::SpecialFile::fifo)
                watch.emplace(file);
            auto store = open();
            EXPECT_FALSE(watch && watch->stop()) << "the load waited at the FIFO";
            EXPECT_TRUE(store->ownTasks().empty());

            // Both kinds of data are changed in each round, so whichever file is the special one
            // has a save to refuse.
            store->set(ActionStatus::done, QStringLiteral("m1|a"));
            store->appendOwn(task(QStringLiteral("Pagar")));
            store->flush();
            const bool reported = std::ranges::any_of(telemetry.errors, [&](const auto& e) {
                return e.area == QStringLiteral("tasks_save") && e.message.contains(QString::fromUtf8(name));
            });
            EXPECT_TRUE(reported);
            EXPECT_TRUE(test::isStill(kind, file));
            // The store goes first: a save or retry still to come could otherwise put a file back
            // after the removals, and the next round would start with it.
            store.reset();
            ASSERT_TRUE(QFile::remove(file));
            QFile::remove(path(QStringLiteral("tasks.json")));
            QFile::remove(path(QStringLiteral("my-tasks.json")));
        }
    }
}

TEST_F(TaskStoreTest, FailedSaveIsReportedAndKeptInMemory)
{
    auto store = open();
    {
        test::BlockedFolder blocked(root);
        ASSERT_TRUE(blocked.ok());
        store->set(ActionStatus::done, QStringLiteral("m1|a"));
        store->appendOwn(task(QStringLiteral("Pagar")));
        // Two files, two errors: the status fails on tasks.json and the typed to-do on
        // my-tasks.json, both before their calls return.
        ASSERT_EQ(telemetry.errors.size(), 2u);
        EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("tasks_save"));
        EXPECT_EQ(telemetry.errors[1].area, QStringLiteral("tasks_save"));
        EXPECT_FALSE(telemetry.errors[0].message.isEmpty());
        EXPECT_EQ(store->status(QStringLiteral("m1|a")), ActionStatus::done);
        EXPECT_EQ(store->ownTasks().size(), 1u);
    }
    // The next change writes everything kept in memory.
    store->set(ActionStatus::done, QStringLiteral("m1|b"));
    // Saves the list again without adding to it, so the to-do refused under the blocked folder
    // reaches my-tasks.json.
    store->saveOwn();
    store->flush();
    auto reloaded = open();
    EXPECT_EQ(reloaded->status(QStringLiteral("m1|a")), ActionStatus::done);
    EXPECT_EQ(reloaded->ownTasks().size(), 1u);
}

// The files are written off the interface thread: a write that fails there
// is shown when its outcome comes back, and the store's end waits for the
// writes still on their way.
TEST_F(TaskStoreTest, AWriteThatFailsOnItsWayIsShownWhenItComesBack)
{
    // Under a BlockedFolder the error is there when the call returns. A folder standing where the
    // file belongs lets the write set off, and the failure comes back later.
    auto store = open();
    int shown = 0;
    QObject::connect(store.get(), &TaskStore::saveErrorChanged, [&] { ++shown; });
    // Made after the load, so the store tries: a file cannot replace a folder.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("tasks.json"))));
    store->set(ActionStatus::done, QStringLiteral("m1|a"));
    EXPECT_TRUE(store->hasUnsavedChanges());
    QDeadlineTimer deadline(30'000);
    // The outcome arrives through the event loop, so events are processed, up to 10 ms a call,
    // until the error shows. After 30 seconds the loop gives up and the assertion below fails
    // instead of the test hanging.
    while (!store->saveError() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(store->saveError().has_value());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(store->hasUnsavedChanges());
    EXPECT_TRUE(store->retryTimer().isActive());
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("tasks_save"));

    ASSERT_TRUE(QDir(path(QStringLiteral("tasks.json"))).removeRecursively());
    store->set(ActionStatus::dismissed, QStringLiteral("m1|b"));
    store->appendOwn(task(QStringLiteral("Pagar")));
    // No flush and no event loop before this: ending the store has to be enough for both files to
    // be written, with m1|a from the failed write among the statuses.
    store.reset();
    auto reloaded = open();
    EXPECT_EQ(reloaded->status(QStringLiteral("m1|a")), ActionStatus::done);
    EXPECT_EQ(reloaded->status(QStringLiteral("m1|b")), ActionStatus::dismissed);
    EXPECT_EQ(reloaded->ownTasks().size(), 1u);
}

TEST_F(TaskStoreTest, AFailedSaveIsRetriedOnATimerAndBeforeQuitAndShownUntilWritten)
{
    auto store = open();
    int shown = 0;
    QObject::connect(store.get(), &TaskStore::saveErrorChanged, [&] { ++shown; });
    // Leaves one status and one typed to-do unsaved, after a retry by hand has failed as well. The
    // folder opens again when blocked goes out of scope, so on return the changes lack nothing but
    // another attempt. An ASSERT in here leaves the lambda, not the test.
    const auto failOnce = [&](const QString& key, const QString& own) {
        test::BlockedFolder blocked(root);
        EXPECT_TRUE(blocked.ok());
        store->set(ActionStatus::done, key);
        store->appendOwn(task(own));
        EXPECT_TRUE(store->hasUnsavedChanges());
        EXPECT_TRUE(store->retryTimer().isActive());
        ASSERT_TRUE(store->saveError().has_value());
        EXPECT_TRUE(store->saveError()->contains(QStringLiteral("No se pudieron guardar las tareas")));
        store->retryFailedSaves();
        EXPECT_TRUE(store->hasUnsavedChanges());
        EXPECT_TRUE(store->saveError().has_value());
    };
    // Compared by text, since task() gives each to-do a new random id.
    const auto ownTexts = [](const TaskStore& s) {
        QStringList texts;
        for (const AddedTask& t : s.ownTasks())
            texts << t.text;
        return texts;
    };

    failOnce(QStringLiteral("m1|a"), QStringLiteral("Pagar"));
    // Counted from here, so the one signal expected below is for the error going away, without
    // those from failOnce().
    shown = 0;
    EXPECT_EQ(store->retryTimer().interval(), std::chrono::milliseconds(SaveRetry::kInterval).count());
    // Fires the timer by name instead of waiting for the interval: timeout is a private signal
    // that other code cannot emit. The cast is needed because retryTimer() gives a const
    // reference.
    EXPECT_TRUE(QMetaObject::invokeMethod(const_cast<QTimer*>(&store->retryTimer()), "timeout"));
    // On their way: unsaved until they land.
    EXPECT_TRUE(store->hasUnsavedChanges());
    // Besides waiting for the writes, flush() takes in their outcome: the error, the unsaved state
    // and the timer are all cleared below without the event loop running.
    store->flush();
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_FALSE(store->saveError().has_value());
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(store->retryTimer().isActive());
    EXPECT_EQ(open()->status(QStringLiteral("m1|a")), ActionStatus::done);
    EXPECT_EQ(ownTexts(*open()), QStringList({"Pagar"}));

    // Nothing else changes before quit: the quit writes it.
    failOnce(QStringLiteral("m1|b"), QStringLiteral("Llamar"));
    // Queued with a zero timer so that it comes while exec() is running, because a quit() called
    // before exec() has no effect.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    store->flush();
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_FALSE(store->saveError().has_value());
    auto reloaded = open();
    EXPECT_EQ(reloaded->status(QStringLiteral("m1|b")), ActionStatus::done);
    // Typed to-dos come back in the order they were added, across both failed saves.
    EXPECT_EQ(ownTexts(*reloaded), QStringList({"Pagar", "Llamar"}));
}
