// The search index kept between runs, read back from its file: only what
// the file really holds is used, and the file changed behind the index
// later leaves the index as it was read.
#include "insights/SearchFixtures.h"
#include "model/SearchIndexFile.h"
#include "support/CraftedSearchIndexFile.h"
#include "support/MemoryLimit.h"

#include <QFile>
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

    QTemporaryDir dir;
};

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
        std::optional<SearchIndexFile> read = SearchIndexFile::read(path());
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
