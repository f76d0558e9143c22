// The search index kept between runs, read back from its file: only what
// the file really holds is used, and the file changed behind the index
// later leaves the index as it was read.
#include "insights/SearchFixtures.h"
#include "model/SearchIndexFile.h"
#include "support/CraftedSearchIndexFile.h"
#include "support/MemoryLimit.h"
#include "support/SpecialFiles.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <unistd.h>

using namespace kavu;

namespace {

class SearchIndexFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath(QStringLiteral("search-index.bin")); }

    void write(const QByteArray& bytes, qint64 size = -1) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        // Past what is written, a hole: the size costs nothing on disk.
        if (size >= 0) {
            ASSERT_TRUE(file.resize(size));
        }
    }

    // Meetings with minutes and quoted windows, stamped, under a key.
    static SearchIndexFile kept()
    {
        SearchIndexFile file;
        file.key = {1, QStringLiteral("Europe/Madrid"), QStringLiteral("es_ES")};
        file.tasks = FileStamp{120, 1'700'000'000'000'000'001, 1'700'000'000'000'000'002, 77};
        std::vector<MeetingSearch::Document> documents;
        for (int i = 0; i < 40; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            documents.push_back(test::document(
                id, test::local(2024, 3, 1 + i % 28, 10), QStringLiteral("El presupuesto %1 del cliente").arg(i),
                {QStringLiteral("Ana revisó el presupuesto %1 con el cliente").arg(i),
                 QStringLiteral("Después, la campaña de marketing %1").arg(i)}));
            file.meetings.insert(id, FileStamp{100 + i, 2'000 + i, 3'000 + i, quint64(4'000 + i)});
        }
        file.index.assign(std::move(documents));
        return file;
    }

    // The file as `head`, a hole of `hole` bytes, then `tail`: its size
    // costs nothing on disk.
    void writeSparse(const QByteArray& head, qint64 hole, const QByteArray& tail = {}) const
    {
        write(head, head.size() + hole);
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(tail), tail.size());
    }

    QTemporaryDir dir;
};

QByteArray bigEndian(quint32 value)
{
    QByteArray out;
    QDataStream(&out, QIODevice::WriteOnly) << value;
    return out;
}

// The kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM"); -1 when
// it cannot be read.
long statusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// How far the resident memory rose above where it was while `code` ran, in
// MiB; -1 where the system does not tell. Pages of a mapped file read in
// count here, where a limit on the address space does not see them.
long residentRiseMiB(const std::function<void()>& code)
{
    // "5" sets the peak back to what is resident now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool measured = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long before = statusKiB("VmRSS");
    code();
    const long peak = statusKiB("VmHWM");
    if (!measured || before < 0 || peak < 0)
        return -1;
    return (peak - before) / 1024;
}

} // namespace

// The file may be restored from a backup in place, or cut, while the index
// read from it answers: it answers and writes itself out as read.
TEST_F(SearchIndexFileTest, AFileChangedOrCutInPlaceAfterItWasReadLeavesTheIndexAsRead)
{
    const SearchIndexFile written = kept();
    const QDateTime now = test::local(2024, 4, 1, 12);
    const QString question = QStringLiteral("¿Qué revisó Ana del presupuesto?");
    struct Case {
        const char* name;
        std::function<void(QFile&)> change;
    };
    const Case cases[] = {
        {"cut short", [](QFile& file) { ASSERT_TRUE(file.resize(100)); }},
        {"cut to nothing", [](QFile& file) { ASSERT_TRUE(file.resize(0)); }},
        {"written over with other bytes",
         [](QFile& file) {
             const QByteArray other(file.size(), char(0xFF));
             ASSERT_EQ(file.write(other), other.size());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(written.toBytes());
        auto read = SearchIndexFile::read(path());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->key, written.key);
        EXPECT_EQ(read->tasks, written.tasks);
        EXPECT_EQ(read->meetings, written.meetings);
        {
            // In place: the same file, not a new one put in its stead.
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            c.change(file);
        }
        EXPECT_EQ(read->index.ranked(QStringLiteral("presupuesto"), now),
                  written.index.ranked(QStringLiteral("presupuesto"), now));
        EXPECT_EQ(read->index.search(question, std::nullopt, now), written.index.search(question, std::nullopt, now));
        EXPECT_EQ(read->toBytes(), written.toBytes());
        EXPECT_FALSE(SearchIndexFile::read(path()));
    }
}

// Counts in a file whose bytes behind them are a hole: refused before
// anything sized by them is made, under the memory a desktop session allows.
TEST_F(SearchIndexFileTest, CountsBeyondTheEntriesReallyThereAreRefusedBeforeAnythingIsSizedByThem)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 size; // the file's length, mostly a hole
    };
    const Case cases[] = {
        {"a document count far beyond the documents",
         test::craftedIndexFile(test::craftedIndex({}, 0x2000000)), qint64(0x2000000) * 16 + (1 << 20)},
        {"a meeting count far beyond the meetings",
         test::craftedIndexFile(test::craftedIndex({}), 0x10000000), qint64(0x10000000) + (1 << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes, c.size);
        if (!test::memoryLimitAvailable) {
            EXPECT_FALSE(SearchIndexFile::read(path()));
            continue;
        }
        QString why;
        // Room for the file's mapping and the reader's threads, not for
        // anything the size of the counts.
        const int exit = test::exitCodeUnderMemoryLimit(
            [&] {
                // Nothing may leave the child but its exit code.
                try {
                    if (SearchIndexFile::read(path()))
                        ::_exit(1);
                } catch (...) {
                    ::_exit(2);
                }
            },
            &why, long(c.size >> 20) + 256);
        EXPECT_EQ(exit, 0) << why.toStdString();
    }
}

// A file this run cannot use costs no more than its head and a look at its
// holes: refused before it is copied, mapped or read (a crafted file of
// gigabytes, almost all a hole, whose every check is right, took seconds and
// gigabytes), and removed, so that the next start does not pay for it again.
TEST_F(SearchIndexFileTest, AFileThisRunCannotUseIsRefusedBeforeItIsReadAndRemoved)
{
    const SearchIndexKey key = SearchIndexKey::current();
    SearchIndexKey otherKey = key;
    otherKey.locale = key.locale == QStringLiteral("ja_JP") ? QStringLiteral("es_ES") : QStringLiteral("ja_JP");
    const QByteArray emptyIndex = MeetingSearchIndex().toBytes();
    constexpr qint64 kHole = qint64(256) << 20;

    const std::optional<QByteArray> lastDocument = test::indexSpreadOverHole(kHole);
    ASSERT_TRUE(lastDocument);
    // Terms that run on over the hole: their count, then nothing but zeros.
    QByteArray termsHead = emptyIndex.left(8); // its magic and format
    {
        const std::optional<quint64> termsCheck = test::checkWithZeros({}, 4 + kHole);
        ASSERT_TRUE(termsCheck);
        QDataStream out(&termsHead, QIODevice::Append);
        out << quint32(4 + kHole) << *termsCheck;
    }
    const SearchIndexFile sound = kept();
    const QByteArray soundBytes = sound.toBytes();

    struct Case {
        const char* name;
        QByteArray head;
        qint64 hole = 0;
        QByteArray tail;
        SearchIndexFile::Wanted wanted;
        SearchIndexFile::Unread why = SearchIndexFile::Unread::unusable;
    };
    const Case cases[] = {
        {"a meeting count of 100,000,000, the meetings a hole", test::craftedIndexFile({}, 100'000'000),
         qint64(100'000'000) * 36, emptyIndex, {key}},
        {"the last document spread over a hole", test::craftedIndexFile(*lastDocument), kHole, {}, {key}},
        {"the terms spread over a hole", test::craftedIndexFile(termsHead), 4 + kHole, bigEndian(0), {key}},
        {"a meeting identifier 2,000,000,000 bytes long, a hole",
         test::craftedIndexFile({}, 1) + bigEndian(2'000'000'000), qint64(2'000'000'000) + 32, emptyIndex, {key}},
        {"made under another key, the rest a hole", test::craftedIndexFile(*lastDocument, std::nullopt, otherKey),
         kHole, {}, {key}, SearchIndexFile::Unread::otherKey},
        {"a sound file larger than its meetings could make", soundBytes, 0, {},
         {sound.key, qint64(soundBytes.size()) - 1}},
    };
    const char* const outcomes[] = {"refused as it should be", "read as an index", "threw (memory refused)",
                                    "resident memory rose by more than 50 MiB", "refused for another reason"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSparse(c.head, c.hole, c.tail);
        if (!test::memoryLimitAvailable) {
            const auto read = SearchIndexFile::read(path(), c.wanted);
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.why);
        } else {
            QString why;
            // Room for the reader, not for the file: one refused is never mapped.
            const int exit = test::exitCodeUnderMemoryLimit(
                [&] {
                    // Nothing may leave the child but its exit code.
                    try {
                        std::optional<SearchIndexFile::Unread> refused;
                        const long rise = residentRiseMiB([&] {
                            if (const auto read = SearchIndexFile::read(path(), c.wanted); !read)
                                refused = read.error();
                        });
                        if (!refused)
                            ::_exit(1);
                        if (rise > 50)
                            ::_exit(3);
                        if (*refused != c.why)
                            ::_exit(4);
                    } catch (...) {
                        ::_exit(2);
                    }
                },
                &why, 128);
            EXPECT_EQ(exit, 0) << (exit >= 0 && exit < 5 ? outcomes[exit] : why.toStdString());
        }
        EXPECT_FALSE(QFileInfo::exists(path())) << "the file refused is still there";
    }
}
