/*
 * Exercises ProjectStore against a real JSON file in a temporary folder, covering names, series
 * tags, grouping, and what happens when the file is damaged, blocked or not a regular file. A test
 * opens a store through the fixture, changes it, and usually calls flush() before looking at the
 * disk. Opening a second store on the same path then shows what was really saved, as opposed to
 * what was only held in memory. The fixture's recorded telemetry and hand-advanced clock let tests
 * count failed saves and predict the names given to files moved aside.
 */
#include "records/ProjectStore.h"
#include "records/MeetingSeriesView.h"

#include "BlockedFolder.h"
#include "support/SpecialFiles.h"
#include "foundation/AppLanguage.h"
#include "support/RecordingTelemetry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kavu;

namespace {

// In Unix seconds this is 1741608000, the number that appears in the names of the damaged files
// below. Changing it means changing those names too.
const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::UTC);

// The telemetry and clock belong to the fixture, so they outlive the stores, which are locals of
// each test. A store sees later changes to the clock, as the test that advances it by a second
// relies on.
class ProjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language is set through a static call, so it is reset for each test instead of
        // depending on what the previous one left. The expected Spanish messages need it.
        AppLanguage::setCurrent(AppLanguage::spanish);
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("Kavu"));
        QDir().mkpath(root);
        // The folder is created but the file is not, so a store starts without one unless the test
        // puts something there.
        path = root + QStringLiteral("/projects.json");
    }
    // Each call builds a new store on the same path, so it knows only what has reached the disk.
    std::unique_ptr<ProjectStore> open() { return std::make_unique<ProjectStore>(telemetry, path, clock); }
    // A file that cannot be opened reads as empty bytes, the same as an empty file. Tests that
    // care about absence check exists() as well.
    QByteArray read(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QByteArray& bytes)
    {
        // Opening with WriteOnly truncates, so the bytes replace earlier content. The file is
        // closed when f leaves scope, before a store loads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QDateTime modified() const { return QFileInfo(path).lastModified(); }

    QTemporaryDir dir;
    QString root;
    QString path;
    test::RecordingTelemetry telemetry;
    FixedClock clock{kNow};
};

// Builds a meeting dated daysAgo days before kNow, so a larger number is older: 9 gives 1 March
// 2025. Empty lists leave the matching field at its default instead of assigning an empty list.
Meeting meeting(const QString& id, std::optional<QString> title, int daysAgo, std::vector<QString> tags = {},
                std::vector<QString> excluded = {})
{
    Meeting m;
    m.id = id;
    m.customTitle = std::move(title);
    m.startedAt = kNow.addDays(-daysAgo);
    if (!tags.empty())
        m.projectTags = std::move(tags);
    if (!excluded.empty())
        m.excludedProjects = std::move(excluded);
    return m;
}

} // namespace

TEST_F(ProjectStoreTest, RegisteringFindsOrCreatesByNormalisedName)
{
    auto store = open();
    // The key drops the outer spaces and the leading # and is lower case, while the shown name
    // keeps its capitals.
    EXPECT_EQ(store->registerName(QStringLiteral("  #Ventas Q3 ")), QStringLiteral("ventas q3"));
    EXPECT_EQ(store->name(QStringLiteral("ventas q3")), QStringLiteral("#Ventas Q3"));
    store->flush();
    // The saved bytes are kept and the file removed, so that any further write would show up as a
    // new file.
    const QByteArray saved = read(path);
    QFile::remove(path);
    // Repeated spaces, case and accents all fold away, so both spellings find the existing key. A
    // lone # or blank text leaves nothing to make a key from and gives no value.
    EXPECT_EQ(store->registerName(QStringLiteral("ventas  q3")), QStringLiteral("ventas q3"));
    EXPECT_EQ(store->registerName(QStringLiteral("VENTÁS Q3")), QStringLiteral("ventas q3"));
    EXPECT_EQ(store->registerName(QStringLiteral("#")), std::nullopt);
    EXPECT_EQ(store->registerName(QStringLiteral(" \n ")), std::nullopt);
    store->flush();
    EXPECT_FALSE(QFile::exists(path)); // nothing written

    const QJsonObject object = QJsonDocument::fromJson(saved).object();
    // The stored name has no #; name() adds it when asked.
    EXPECT_EQ(object.value(QStringLiteral("names")).toObject().value(QStringLiteral("ventas q3")).toString(), QStringLiteral("Ventas Q3"));
    EXPECT_TRUE(object.value(QStringLiteral("seriesTags")).isObject());
    // An unknown key is shown as itself with a # in front.
    EXPECT_EQ(store->name(QStringLiteral("desconocido")), QStringLiteral("#desconocido"));
}

TEST_F(ProjectStoreTest, KeysNeverChangeAndRenamesAreChecked)
{
    auto store = open();
    store->registerName(QStringLiteral("Ventas Q3"));
    store->registerName(QStringLiteral("Legal"));
    // Renaming changes the shown name and leaves the key. "ventas q3" is therefore still occupied
    // when the old name is registered again, and the new project gets the key "ventas q3 2".
    EXPECT_TRUE(store->rename(QStringLiteral("ventas q3"), QStringLiteral("Marketing")));
    EXPECT_EQ(store->registerName(QStringLiteral("Ventas Q3")), QStringLiteral("ventas q3 2"));
    EXPECT_EQ(store->key(QStringLiteral("#marketing")), QStringLiteral("ventas q3"));

    // The clash is found after folding: "  MARKÉTING " matches the project now shown as Marketing.
    // A refused rename leaves the old name in place.
    EXPECT_EQ(store->rename(QStringLiteral("legal"), QStringLiteral("  MARKÉTING ")).error(), ProjectStore::RenameError::taken);
    EXPECT_EQ(store->rename(QStringLiteral("legal"), QStringLiteral("# ")).error(), ProjectStore::RenameError::empty);
    EXPECT_EQ(store->name(QStringLiteral("legal")), QStringLiteral("#Legal"));
    // A change of case folds to the project's own name, which does not count as taken.
    EXPECT_TRUE(store->rename(QStringLiteral("legal"), QStringLiteral("LEGAL")));
    EXPECT_EQ(store->name(QStringLiteral("legal")), QStringLiteral("#LEGAL"));

    EXPECT_EQ(ProjectStore::message(ProjectStore::RenameError::empty), QStringLiteral("Escribe un nombre."));
    EXPECT_EQ(ProjectStore::message(ProjectStore::RenameError::taken), QStringLiteral("Ya tienes un proyecto con ese nombre."));
    AppLanguage::setCurrent(AppLanguage::english);
    EXPECT_EQ(ProjectStore::message(ProjectStore::RenameError::empty), QStringLiteral("Type a name."));
    EXPECT_EQ(ProjectStore::message(ProjectStore::RenameError::taken), QStringLiteral("You already have a project with that name."));
    AppLanguage::setCurrent(AppLanguage::spanish);

    // All survives a reload, listed by shown name.
    store->flush();
    auto reloaded = open();
    // The shown names behind these keys are LEGAL, Marketing and Ventas Q3.
    EXPECT_EQ(reloaded->allKeys(), QStringList({"legal", "ventas q3", "ventas q3 2"}));
}

TEST_F(ProjectStoreTest, SeriesTagsAndAMeetingsProjects)
{
    auto store = open();
    store->setTag(QStringLiteral("a"), QStringLiteral("comite"), true);
    store->setTag(QStringLiteral("b"), QStringLiteral("comite"), true);
    store->setTag(QStringLiteral("a"), QStringLiteral("comite"), true); // moves to the end
    EXPECT_EQ(store->tags(QStringLiteral("comite")), std::vector<QString>({"b", "a"}));

    // The title folds to the series "comite", whose tags are b and a. Joined with the meeting's
    // own b and c, b appears once, and the exclusion drops a, leaving b and c.
    const Meeting m = meeting("m1", QStringLiteral("COMITÉ"), 0, {"b", "c"}, {"a"});
    EXPECT_EQ(store->tags(m), std::vector<QString>({"b", "c"}));
    // Without a title no series tags apply, and an exclusion also removes a tag the meeting
    // carries itself: c and d become c.
    EXPECT_EQ(store->tags(meeting("m2", std::nullopt, 0, {"c", "d"}, {"d"})), std::vector<QString>({"c"}));

    // Switching off the last tag removes the series entry from the file instead of leaving an
    // empty list.
    store->setTag(QStringLiteral("a"), QStringLiteral("comite"), false);
    store->setTag(QStringLiteral("b"), QStringLiteral("comite"), false);
    store->flush();
    EXPECT_FALSE(QJsonDocument::fromJson(read(path)).object().value(QStringLiteral("seriesTags")).toObject().contains(QStringLiteral("comite")));
    // Off for a series without tags still writes.
    QFile::remove(path);
    store->setTag(QStringLiteral("a"), QStringLiteral("otra"), false);
    store->flush();
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ProjectStoreTest, GroupsRunNewestFirstWithMeetingsOldestFirst)
{
    auto store = open();
    store->registerName(QStringLiteral("Ventas"));
    // "legal" is never registered, so its group title falls back to the key. The tag reaches c1
    // and c2 through their folded titles.
    store->setTag(QStringLiteral("legal"), QStringLiteral("comite"), true);
    const std::vector<Meeting> meetings = {
        meeting("v2", std::nullopt, 1, {"ventas"}),
        meeting("c1", QStringLiteral("Comité"), 5, {"ventas"}),
        meeting("v1", std::nullopt, 9, {"ventas"}),
        meeting("c2", QStringLiteral("comite"), 0),
        meeting("none", std::nullopt, 0),
    };
    // The legal group holds c1 (5 days old) and c2 (today); Ventas holds v1 (9), c1 (5) and v2
    // (1). Groups are ordered by their newest meeting, so legal comes first. The untagged meeting
    // lands in no group.
    const auto groups = store->groups(meetings);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].key, QStringLiteral("legal"));
    EXPECT_EQ(groups[0].title, QStringLiteral("#legal"));
    EXPECT_EQ(groups[0].kind, MeetingSeries::Kind::project);
    ASSERT_EQ(groups[0].meetings.size(), 2u);
    EXPECT_EQ(groups[0].meetings[0].id, QStringLiteral("c1"));
    EXPECT_EQ(groups[1].title, QStringLiteral("#Ventas"));
    ASSERT_EQ(groups[1].meetings.size(), 3u);
    EXPECT_EQ(groups[1].meetings[0].id, QStringLiteral("v1"));
    EXPECT_EQ(groups[1].meetings[2].id, QStringLiteral("v2"));
    EXPECT_TRUE(store->groups({meeting("x", std::nullopt, 0)}).empty());

    // The views are the same groups, pointing into the meetings given.
    const auto views = projectViews(*store, meetings);
    ASSERT_EQ(views.size(), groups.size());
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(views[i].copy(), groups[i]);
    // Addresses are compared, not values: c1 is at index 1 and v1 at index 2. Such views are
    // usable only while the meetings vector stays alive and unchanged.
    EXPECT_EQ(views[0].meetings[0], &meetings[1]);
    EXPECT_EQ(views[1].meetings[0], &meetings[2]);
}

TEST_F(ProjectStoreTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty)
{
    // The four cases are a missing seriesTags, a name that is not a string, a top level that is
    // not an object, and text that does not parse. Each one rejects the whole file.
    for (const QByteArray& bytes : {QByteArray(R"({"names": {"a": "A"}})"), QByteArray(R"({"names": {"a": 3}, "seriesTags": {}})"),
                                    QByteArray("[]"), QByteArray("{nope")}) {
        write(bytes);
        auto store = open();
        EXPECT_TRUE(store->saved().names.empty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(read(root + QStringLiteral("/projects.damaged-1741608000.json")), bytes);
        // The clock stands still, so the next pass needs this same name to be free.
        QFile::remove(root + QStringLiteral("/projects.damaged-1741608000.json"));
    }
}

TEST_F(ProjectStoreTest, DamagedFileThatCannotMoveIsNeverWrittenOver)
{
    write("{nope");
    // Occupies the very name the damaged file would be moved to, which makes the move fail.
    QFile taken(root + QStringLiteral("/projects.damaged-1741608000.json"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    auto store = open();
    // The change is accepted in memory although the save fails, and the error is already recorded
    // when the call returns.
    EXPECT_EQ(store->registerName(QStringLiteral("Ventas")), QStringLiteral("ventas"));
    EXPECT_EQ(read(path), QByteArray("{nope"));
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("projects_save"));

    // One second later the target name ends in 1741608001 and is free. The next change can then
    // move the damaged file and write both names, including the one registered during the failure.
    clock.advance(1);
    store->registerName(QStringLiteral("Legal"));
    store->flush();
    EXPECT_EQ(read(root + QStringLiteral("/projects.damaged-1741608001.json")), QByteArray("{nope"));
    EXPECT_EQ(open()->allKeys(), QStringList({"legal", "ventas"}));
}

TEST_F(ProjectStoreTest, FailedSaveIsReportedAndKeptInMemory)
{
    auto store = open();
    {
        // The folder is blocked only until the closing brace, so saves after it can succeed.
        test::BlockedFolder blocked(root);
        ASSERT_TRUE(blocked.ok());
        EXPECT_EQ(store->registerName(QStringLiteral("Ventas")), QStringLiteral("ventas"));
        ASSERT_EQ(telemetry.errors.size(), 1u);
        EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("projects_save"));
        EXPECT_EQ(store->name(QStringLiteral("ventas")), QStringLiteral("#Ventas"));
    }
    // This change also carries the earlier name to disk, since the reloaded store lists it.
    store->setTag(QStringLiteral("ventas"), QStringLiteral("comite"), true);
    store->flush();
    auto reloaded = open();
    EXPECT_EQ(reloaded->allKeys(), QStringList({"ventas"}));
    EXPECT_EQ(reloaded->tags(QStringLiteral("comite")), std::vector<QString>({"ventas"}));
}

TEST_F(ProjectStoreTest, AFileThatCannotBeOpenedIsLeftAloneAndSavesFailUntilItIsGone)
{
    // A folder where the file should be: it exists but does not open, as a
    // permission or I/O error would (the tests run as root).
    ASSERT_TRUE(QDir().mkpath(path));
    QFile inner(path + QStringLiteral("/kept"));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.write("kept");
    inner.close();

    auto store = open();
    EXPECT_EQ(store->registerName(QStringLiteral("Ventas")), QStringLiteral("ventas"));
    EXPECT_EQ(store->registerName(QStringLiteral("Legal")), QStringLiteral("legal"));
    // Each change reports its own failed save.
    ASSERT_EQ(telemetry.errors.size(), 2u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("projects_save"));
    // Nothing written over it or beside it.
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(read(path + QStringLiteral("/kept")), QByteArray("kept"));
    // Hidden entries are listed too, so a leftover temporary file or a moved copy would fail the
    // check.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"projects.json"}));

    // Once it is gone, the next change writes everything kept in memory.
    ASSERT_TRUE(QDir(path).removeRecursively());
    store->registerName(QStringLiteral("Compras"));
    store->flush();
    EXPECT_EQ(open()->allKeys(), QStringList({"compras", "legal", "ventas"}));
}

TEST_F(ProjectStoreTest, AFileThatIsNoRegularFileIsLeftAloneAndSavesFail)
{
    // A device never ends and a FIFO waits for a writer: either would hold
    // the start for good.
    for (const auto kind : {test::SpecialFile::deviceLink, test::SpecialFile::fifo}) {
        SCOPED_TRACE(test::nameOf(kind));
        ASSERT_TRUE(test::makeSpecialFile(kind, path));
        // Both passes share the fixture's telemetry, so errors from the first must not count in
        // the second.
        telemetry.errors.clear();
        std::optional<test::FifoWatch> watch;
        // The watch has to exist before open(), because that is the call that could block on the
        // FIFO. For the device link it stays empty and the check below passes trivially.
        if (kind == test::SpecialFile::fifo)
            watch.emplace(path);
        auto store = open();
        EXPECT_FALSE(watch && watch->stop()) << "the load waited at the FIFO";
        EXPECT_TRUE(store->allKeys().isEmpty());

        EXPECT_EQ(store->registerName(QStringLiteral("Ventas")), QStringLiteral("ventas"));
        store->flush();
        ASSERT_EQ(telemetry.errors.size(), 1u);
        EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("projects_save"));
        EXPECT_TRUE(test::isStill(kind, path));
        // QDir::System is needed because Qt leaves FIFOs and device files out of a listing without
        // it.
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"projects.json"}));
        store.reset();
        ASSERT_TRUE(QFile::remove(path));
    }
}

TEST_F(ProjectStoreTest, AFailedSaveIsRetriedOnTouchOnATimerAndBeforeQuit)
{
    auto store = open();
    // Leaves the store with an unsaved name and a running retry timer. The retry inside the block
    // fails as well, so the change is still pending when the folder is released on return, ready
    // for one of the three ways of saving it.
    const auto failOnce = [&](const QString& name) {
        test::BlockedFolder blocked(root);
        EXPECT_TRUE(blocked.ok());
        store->registerName(name);
        EXPECT_TRUE(store->hasUnsavedChanges());
        EXPECT_TRUE(store->retryTimer().isActive());
        store->retryFailedSave();
        EXPECT_TRUE(store->hasUnsavedChanges());
    };

    // Touched: asking for a name that is there changes nothing, yet writes.
    failOnce(QStringLiteral("Ventas"));
    // With nothing pending, the same call writes no file, as the first test shows; here the
    // earlier failure makes it save.
    store->registerName(QStringLiteral("Ventas"));
    store->flush();
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_FALSE(store->retryTimer().isActive());
    EXPECT_EQ(open()->allKeys(), QStringList({"ventas"}));

    failOnce(QStringLiteral("Legal"));
    EXPECT_EQ(store->retryTimer().interval(), std::chrono::milliseconds(ProjectStore::kRetryInterval).count());
    // Emits the timer's signal directly instead of waiting out the interval. The cast is there
    // because invokeMethod needs a non-const object.
    EXPECT_TRUE(QMetaObject::invokeMethod(const_cast<QTimer*>(&store->retryTimer()), "timeout"));
    store->flush();
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_EQ(open()->allKeys(), QStringList({"legal", "ventas"}));

    failOnce(QStringLiteral("Compras"));
    // The quit is queued so that it runs inside exec(); called beforehand it would have no effect.
    // Leaving the loop emits aboutToQuit, and the pending name is on disk afterwards without
    // another change to the store.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    store->flush();
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_EQ(open()->allKeys(), QStringList({"compras", "legal", "ventas"}));
}
