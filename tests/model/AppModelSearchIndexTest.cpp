// The search index is kept between runs: a start reads it back instead of
// making every meeting's document again, and makes only those whose files,
// to-dos, language, time zone or locale changed since.
#include "ModelTestSupport.h"
#include "foundation/AppLanguage.h"
#include "foundation/BackgroundWork.h"
#include "insights/MeetingSearch.h"
#include "model/SearchIndexFile.h"
#include "records/ActionItem.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"
#include "support/CraftedSearchIndexFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

using namespace kavu;
using namespace kavu::test;

namespace {

class AppModelSearchIndexTest : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
        // The minutes carry each meeting's start in local time.
        timeZone = qgetenv("TZ");
        hadTimeZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Madrid");
        tzset();
        MeetingStore store(dataFolder, clock);
        for (int i = 0; i < 6; ++i) {
            auto m = store.create(QStringLiteral("Zoom"));
            ASSERT_TRUE(m);
            m->status = MeetingStatus::done;
            m->title = QStringLiteral("Reunión %1").arg(i);
            m->endedAt = m->startedAt.addSecs(1800);
            m->summary = QStringLiteral("## Resumen\nEl presupuesto %1 del cliente.\n## Tareas\n- [ ] Enviar el informe %1 — Ana\n")
                             .arg(i);
            m->transcript = {{Speaker::me(), 0, 4, QStringLiteral("Revisamos el presupuesto %1").arg(i)},
                             {Speaker::person(1), 4, 9, QStringLiteral("Y la campaña de marketing %1").arg(i)}};
            store.save(*m);
            ids << m->id;
            clock.advance(3600);
        }
    }
    void TearDown() override
    {
        AppLanguage::setCurrent(AppLanguage::spanish);
        QLocale::setDefault(locale);
        if (hadTimeZone)
            qputenv("TZ", timeZone);
        else
            qunsetenv("TZ");
        tzset();
        ModelFixture::TearDown();
    }

    QString indexFile() const { return QDir(dataFolder).filePath(QStringLiteral("search-index.bin")); }

    static bool waitFor(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(30'000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // A start: the model made, the index brought up to date as a first
    // search does it, and how many documents that made.
    qsizetype start(AppModel& model)
    {
        model.refreshSearchIndex();
        EXPECT_TRUE(waitFor([&] { return model.searchIndex().hasDocuments() && model.searchIndex().isIdle(); }));
        return model.searchIndex().index().readLastTime();
    }

    // The index answers as the reference search over every document made afresh.
    void expectCurrent(AppModel& model)
    {
        const auto documents = MeetingSearch::documents(model.store().meetings(), model.tasks(), clock);
        const MeetingSearchIndex& index = model.searchIndex().index();
        ASSERT_EQ(index.size(), qsizetype(documents.size()));
        for (const QString& query : {QStringLiteral("presupuesto"), QStringLiteral("informe"), QStringLiteral("marketing")})
            EXPECT_EQ(index.rank(query, clock.now()), MeetingSearch::rank(query, documents, clock.now()));
        for (const QString& question : {QStringLiteral("¿Qué pasó con el presupuesto?"), QStringLiteral("Ana")})
            EXPECT_EQ(index.search(question, std::nullopt, clock.now()),
                      MeetingSearch::search(question, std::nullopt, documents, clock.now()));
    }

    // Writes the index for the next start and waits until it is in place.
    void keep(AppModel& model)
    {
        QFile::remove(indexFile());
        // Asked again while the last keep's write is still being wound up.
        EXPECT_TRUE(waitFor([&] {
            if (QFileInfo::exists(indexFile()))
                return true;
            model.saveSearchIndex();
            return false;
        }));
    }

    // Writes `bytes` over the meeting's file in place (the same inode and
    // size, as an editor saving in place does) and sets its modification
    // time back to what it was.
    void editInPlaceKeepingTheTime(const QString& id, const QByteArray& from, const QByteArray& to)
    {
        ASSERT_EQ(from.size(), to.size());
        const QString path = QDir(*makeStore()->folderPath(id)).filePath(QStringLiteral("meeting.json"));
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf(from);
        ASSERT_GE(at, 0);
        ASSERT_TRUE(file.seek(at));
        ASSERT_EQ(file.write(to), to.size());
        file.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        const auto after = FileStamp::of(path);
        ASSERT_TRUE(after);
        ASSERT_EQ(after->size, qint64(before.st_size));
        ASSERT_EQ(after->inode, quint64(before.st_ino));
        ASSERT_EQ(after->modified, FileStamp::of(before).modified);
    }

    std::unique_ptr<MeetingStore> makeStore() { return std::make_unique<MeetingStore>(dataFolder, clock); }

    void writeIndexFile(const QByteArray& bytes, qint64 size = -1)
    {
        QFile file(indexFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        if (size >= 0) {
            ASSERT_TRUE(file.resize(size));
        } // the rest a hole, free on disk
    }

    QStringList ids;
    QLocale locale;
    QByteArray timeZone;
    bool hadTimeZone = false;
};

} // namespace

TEST_F(AppModelSearchIndexTest, AStartMakesOnlyTheDocumentsOfWhatChangedSinceTheLastRun)
{
    {
        auto model = makeModel();
        EXPECT_EQ(start(*model), 6);
        expectCurrent(*model);
        keep(*model);
    }

    struct Case {
        const char* name;
        std::function<void()> change; // between two runs
        qsizetype made;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, 0},
        {"a meeting saved",
         [&] {
             MeetingStore store(dataFolder, clock);
             Meeting m = *store.meeting(ids[2]);
             m.summary = QStringLiteral("## Resumen\nSe aprobó la campaña de marketing.");
             store.save(m);
         },
         1},
        {"a to-do done",
         [&] {
             MeetingStore store(dataFolder, clock);
             TaskStore tasks(telemetry, dataFolder, *settings, clock);
             const auto items = ActionItem::extract(*store.meeting(ids[4]), QString());
             ASSERT_EQ(items.size(), 1u);
             tasks.set(ActionStatus::done, items.front().key);
         },
         1},
        {"a meeting removed",
         [&] {
             MeetingStore store(dataFolder, clock);
             store.remove(ids[1]);
         },
         0},
        {"a meeting added",
         [&] {
             MeetingStore store(dataFolder, clock);
             auto m = store.create(QStringLiteral("Meet"));
             ASSERT_TRUE(m);
             m->status = MeetingStatus::done;
             m->transcript = {{Speaker::me(), 0, 4, QStringLiteral("Otro presupuesto")}};
             store.save(*m);
         },
         1},
        {"the language changed", [] { AppLanguage::setCurrent(AppLanguage::english); }, -1},
        {"the time zone changed",
         [] {
             qputenv("TZ", "Asia/Tokyo");
             tzset();
         },
         -1},
        {"the locale changed", [] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }, -1},
        // The stamp's size, modification time and inode are as kept; only
        // the change time tells.
        {"a meeting edited in place with its time set back",
         [&] { editInPlaceKeepingTheTime(ids[0], "del cliente", "del cometa."); }, 1},
        // Every check matches; the window count wraps in 32 bits.
        {"the kept index crafted to lead outside a document",
         [&] {
             writeIndexFile(test::craftedIndexFile(test::craftedIndex({test::craftedDocument(
                 test::CraftedHead{.fields = std::numeric_limits<qint32>::min(),
                                   .windows = std::numeric_limits<qint32>::max(), .text = 8},
                 QByteArray("abcdefgh"))})));
         },
         -1},
        // More documents than any memory holds, the bytes behind the count a
        // hole.
        {"the kept index with a document count of all ones",
         [&] { writeIndexFile(test::craftedIndexFile(test::craftedIndex({}, 0xFFFFFFFF)), qint64(0x11) << 25); },
         -1},
        {"the kept index of an earlier format",
         [&] {
             QFile file(indexFile());
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(8); // past the magic
             file.write(QByteArray::fromHex("00000001"));
         },
         -1},
        {"the kept index damaged",
         [&] {
             QFile file(indexFile());
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(file.size() / 2);
             file.write("damaged");
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        auto model = makeModel();
        const qsizetype all = std::ranges::count_if(model->store().meetings(),
                                                    [](const Meeting& m) { return m.summary || !m.transcript.empty(); });
        EXPECT_EQ(start(*model), c.made < 0 ? all : c.made);
        expectCurrent(*model);
        keep(*model);
    }
}

// A kept index this library could not have made (larger than its meetings'
// files could make, made under another key, or run on over a hole) is
// refused before it is read, and removed: the next start does not pay for
// it again, and every document is made afresh.
TEST_F(AppModelSearchIndexTest, AKeptIndexThisLibraryCouldNotHaveMadeIsRefusedAndRemoved)
{
    {
        auto model = makeModel();
        start(*model);
        keep(*model);
    }
    const auto kept = SearchIndexFile::read(indexFile());
    ASSERT_TRUE(kept);
    qint64 meetingBytes = 0;
    {
        const auto store = makeStore();
        for (const Meeting& meeting : store->meetings())
            meetingBytes
                += QFileInfo(QDir(*store->folderPath(meeting.id)).filePath(QStringLiteral("meeting.json"))).size();
    }
    ASSERT_GT(meetingBytes, 0);

    // Every meeting as kept, stamps and all, and one more meeting's document
    // with more text than the library holds.
    SearchIndexFile padded = *kept;
    {
        MeetingSearch::Document more;
        more.meetingID = QStringLiteral("relleno");
        more.date = clock.now();
        more.minutes = QStringLiteral("Acta");
        for (qint64 text = 0; text <= SearchIndexFile::largestFor(meetingBytes); text += 700)
            more.windows.push_back({double(text), QStringLiteral("palabra%1 ").arg(text).repeated(50).left(700)});
        QStringList order = kept->index.minutes().keys();
        order << more.meetingID;
        padded.index.update(order, {more});
    }
    SearchIndexFile otherKey = *kept;
    otherKey.key.locale
        = kept->key.locale == QStringLiteral("ja_JP") ? QStringLiteral("es_ES") : QStringLiteral("ja_JP");
    constexpr qint64 kHole = qint64(64) << 20;
    const std::optional<QByteArray> spread = test::indexSpreadOverHole(kHole);
    ASSERT_TRUE(spread);
    const QByteArray spreadHead = test::craftedIndexFile(*spread);

    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 size = -1;
    };
    const Case cases[] = {
        {"larger than the meetings' files could make", padded.toBytes()},
        {"made under another key", otherKey.toBytes()},
        {"the last document spread over a hole", spreadHead, spreadHead.size() + kHole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeIndexFile(c.bytes, c.size);
        const std::optional<FileStamp> written = FileStamp::of(indexFile());
        ASSERT_TRUE(written);
        auto model = makeModel();
        EXPECT_EQ(start(*model), ids.size());
        expectCurrent(*model);
        // Gone, or already kept anew.
        EXPECT_NE(FileStamp::of(indexFile()), written);
        keep(*model);
    }
}

// Before any to-do is marked there is no states file: the kept index says
// so, and the next start takes the states as unchanged instead of working
// out every meeting's minutes again. Once the file
// is written, its stamp is kept instead.
TEST_F(AppModelSearchIndexTest, NoToDoStatesFileYetIsKeptAsSuch)
{
    auto model = makeModel();
    ASSERT_FALSE(QFileInfo::exists(model->tasks().url()));
    start(*model);
    keep(*model);
    auto kept = SearchIndexFile::read(indexFile());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->tasks, std::optional<FileStamp>(FileStamp::missing()));

    const auto items = ActionItem::extract(*model->store().meeting(ids[4]), QString());
    ASSERT_EQ(items.size(), 1u);
    model->tasks().set(ActionStatus::done, items.front().key);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(model->tasks().url()) && !model->tasks().hasUnsavedChanges(); }));
    // Within the run too, only the meeting whose minutes the to-do is in is made again.
    EXPECT_EQ(start(*model), 1);
    expectCurrent(*model);
    keep(*model);
    kept = SearchIndexFile::read(indexFile());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->tasks, FileStamp::of(model->tasks().url()));
    EXPECT_NE(kept->tasks, std::optional<FileStamp>(FileStamp::missing()));

    // The states are written off this thread: documents made while their
    // write was on its way are stamped with the file once it has landed.
    const auto other = ActionItem::extract(*model->store().meeting(ids[3]), QString());
    ASSERT_EQ(other.size(), 1u);
    model->tasks().set(ActionStatus::done, other.front().key);
    EXPECT_EQ(start(*model), 1);
    model->tasks().flush();
    keep(*model);
    kept = SearchIndexFile::read(indexFile());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->tasks, FileStamp::of(model->tasks().url()));

    // Marked after the documents were made: the file is newer than they are,
    // and the next start compares.
    model->tasks().set(ActionStatus::dismissed, other.front().key);
    model->tasks().flush();
    keep(*model);
    kept = SearchIndexFile::read(indexFile());
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->tasks.has_value());
}

TEST_F(AppModelSearchIndexTest, AMeetingChangedDuringTheRunIsMadeAgainAtTheNextStart)
{
    {
        auto model = makeModel();
        start(*model);
        keep(*model);
        // Saved after the index was kept: the kept copy is of its old file.
        Meeting m = *model->store().meeting(ids[3]);
        m.summary = QStringLiteral("## Resumen\nEl contrato nuevo.");
        model->store().save(m);
    }
    auto model = makeModel();
    EXPECT_EQ(start(*model), 1);
    expectCurrent(*model);
    EXPECT_EQ(model->searchIndex().index().rank(QStringLiteral("contrato"), clock.now()), QStringList{ids[3]});
}

// The files are stamped on a worker after the documents were handed in: a
// meeting saved meanwhile keeps no stamp of its newer file for its older
// document, so the next start makes it again.
TEST_F(AppModelSearchIndexTest, AMeetingSavedWhileItsFileIsStampedIsMadeAgainAtTheNextStart)
{
    {
        auto model = makeModel();
        // Every worker held, so the stamps are taken only after the save landed.
        QSemaphore hold;
        const int workers = backgroundPool().maxThreadCount();
        QSemaphore held;
        for (int i = 0; i < workers; ++i)
            backgroundPool().start([&] {
                held.release();
                hold.acquire();
            });
        ASSERT_TRUE(held.tryAcquire(workers, 30'000));
        model->refreshSearchIndex();
        Meeting m = *model->store().meeting(ids[3]);
        m.summary = QStringLiteral("## Resumen\nEl contrato nuevo.");
        model->store().save(m);
        model->store().flush();
        hold.release(workers);
        ASSERT_TRUE(waitFor([&] { return model->searchIndex().hasDocuments() && model->searchIndex().isIdle(); }));
        keep(*model);
    }
    auto model = makeModel();
    EXPECT_EQ(start(*model), 1);
    expectCurrent(*model);
    EXPECT_EQ(model->searchIndex().index().rank(QStringLiteral("contrato"), clock.now()), QStringList{ids[3]});
}

// The file changed on disk after the meeting was loaded, before its
// document was stamped: the document is of the meeting loaded, so the stamp
// is of the file loaded, and the next start makes it again from the new file.
TEST_F(AppModelSearchIndexTest, AMeetingFileChangedAfterItWasLoadedIsMadeAgainAtTheNextStart)
{
    {
        auto model = makeModel();
        {
            // Another copy of Kavu's files (a sync, a restore) writes it meanwhile.
            auto other = makeStore();
            Meeting m = *other->meeting(ids[3]);
            m.summary = QStringLiteral("## Resumen\nEl contrato nuevo.");
            other->save(m);
            other->flush();
        }
        EXPECT_EQ(start(*model), 6);
        keep(*model);
    }
    auto model = makeModel();
    EXPECT_EQ(start(*model), 1);
    expectCurrent(*model);
    EXPECT_EQ(model->searchIndex().index().rank(QStringLiteral("contrato"), clock.now()), QStringList{ids[3]});
}

// What a read-back index may answer from before it is checked whole: only
// meetings whose files are as stamped, in the library's order.
TEST_F(AppModelSearchIndexTest, OnlyMeetingsWhoseFilesAreAsStampedCountAsUnchanged)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<std::pair<QString, QString>> files;
    SearchIndexFile kept;
    for (const char* id : {"a", "b", "c", "d", "e"}) {
        const QString path = folder.filePath(QString::fromLatin1(id) + QStringLiteral(".json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        const auto stamp = FileStamp::of(path);
        ASSERT_TRUE(stamp);
        kept.meetings.insert(QString::fromLatin1(id), *stamp);
        files.emplace_back(QString::fromLatin1(id), path);
    }
    // b written again, c removed, d never kept, the library newest first.
    {
        QFile file(files[1].second);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(" ");
    }
    ASSERT_TRUE(QFile::remove(files[2].second));
    kept.meetings.remove(QStringLiteral("d"));
    std::ranges::reverse(files);

    QStringList found;
    for (const auto& [id, stamp] : kept.unchanged(files)) {
        found << id;
        EXPECT_EQ(stamp, kept.meetings.value(id));
    }
    EXPECT_EQ(found, (QStringList{QStringLiteral("e"), QStringLiteral("a")}));
}
