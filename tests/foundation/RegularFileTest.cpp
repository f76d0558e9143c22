/*
 * Checks reading and opening by path against a table of cases: a plain file, a link to it, a
 * missing name, a folder, a device link and a FIFO. Both tests build the files in a fresh
 * temporary folder, make the call for one case after another and compare the result with the
 * expected outcome. Failures split into absent, where there is nothing at the path, and refused,
 * where something is there but is not accepted. FIFO cases run under a watch, so that a call that
 * waits is reported.
 */
#include "foundation/RegularFile.h"

#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kavu;

namespace {

// ASSERT macros return from the function they stand in, which must be void. A failure here is
// recorded, but the calling test goes on with its next line.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST(RegularFile, ReadsRegularFilesWithinTheLimitOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray ten = "0123456789";
    writeFile(dir.filePath("ten"), ten);
    // The link is expected to behave as its target does: it is read within 10 bytes and refused
    // above the limit.
    ASSERT_TRUE(QFile::link(dir.filePath("ten"), dir.filePath("link")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_TRUE(QFile::link(dir.filePath("nothing"), dir.filePath("dangling")));

    enum class Outcome { read, absent, refused };
    // The limit includes its own value: the ten bytes are read with a limit of 10 and refused with
    // 9. A path below a plain file, "ten/below", and a link whose target is missing both count as
    // absent, not refused. An empty make means that the file was set up above or is meant to be
    // missing.
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        qint64 limit;
        Outcome outcome;
    } cases[] = {
        {"ten", {}, 10, Outcome::read},
        {"link", {}, 10, Outcome::read},
        {"ten", {}, 9, Outcome::refused},
        {"link", {}, 0, Outcome::refused},
        {"missing", {}, 10, Outcome::absent},
        {"dangling", {}, 10, Outcome::absent},
        {"ten/below", {}, 10, Outcome::absent},
        {"folder", {}, 10, Outcome::refused},
        {"zero", [](const QString& p) { ASSERT_TRUE(test::makeSpecialFile(test::SpecialFile::deviceLink, p)); }, 10,
         Outcome::refused},
        {"fifo", [](const QString& p) { ASSERT_TRUE(test::makeSpecialFile(test::SpecialFile::fifo, p)); }, 10,
         Outcome::refused},
    };
    // One buffer for all, as a reading thread keeps it.
    QByteArray bytes;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " within " << c.limit);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        if (c.make)
            c.make(path);
        // Declared inside the loop, so the watch exists for the FIFO case alone. It starts after
        // make has created the FIFO and before the read that it has to observe.
        std::optional<test::FifoWatch> watch;
        if (QString::fromUtf8(c.name) == u"fifo")
            watch.emplace(path);
        const auto read = readRegularFile(path, c.limit, bytes, 32);
        // For the other cases watch is empty and the && stops before calling stop().
        EXPECT_FALSE(watch && watch->stop()) << "the read waited at the FIFO";
        switch (c.outcome) {
        case Outcome::read:
            ASSERT_TRUE(read) << read.error().message.toStdString();
            EXPECT_EQ(bytes, ten);
            // The last argument of the read asks for 32 spare bytes: after ten bytes are read, the
            // capacity must be at least 42.
            EXPECT_GE(bytes.capacity() - bytes.size(), 32);
            break;
        case Outcome::absent:
            ASSERT_FALSE(read);
            EXPECT_TRUE(read.error().absent);
            break;
        case Outcome::refused:
            ASSERT_FALSE(read);
            EXPECT_FALSE(read.error().absent);
            EXPECT_FALSE(read.error().message.isEmpty());
            break;
        }
    }
}

// The files are made once and shared by both modes, so a case must leave its path as it found it
// for the second round.
TEST(RegularFile, OpensRegularFilesOnlyWithoutWaitingOrCreating)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("ten"), "0123456789");
    ASSERT_TRUE(QFile::link(dir.filePath("ten"), dir.filePath("link")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_TRUE(test::makeSpecialFile(test::SpecialFile::deviceLink, dir.filePath("zero")));
    ASSERT_TRUE(test::makeSpecialFile(test::SpecialFile::fifo, dir.filePath("fifo")));

    enum class Outcome { opened, absent, refused };
    const struct {
        const char* name;
        Outcome outcome;
    } cases[] = {
        {"ten", Outcome::opened}, {"link", Outcome::opened},    {"missing", Outcome::absent},
        {"folder", Outcome::refused}, {"zero", Outcome::refused}, {"fifo", Outcome::refused},
    };
    for (const auto mode : {QIODevice::ReadOnly, QIODevice::ReadWrite}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (mode == QIODevice::ReadOnly ? " to read" : " to write"));
            const QString path = dir.filePath(QString::fromUtf8(c.name));
            // Opening a FIFO to read alone waits for a writer.
            std::optional<test::FifoWatch> watch;
            if (QString::fromUtf8(c.name) == u"fifo")
                watch.emplace(path);
            // A new QFile for each case, so that isOpen() below speaks of this open alone.
            QFile file;
            const auto opened = openRegularFile(path, mode, file);
            EXPECT_FALSE(watch && watch->stop()) << "the open waited at the FIFO";
            switch (c.outcome) {
            case Outcome::opened:
                ASSERT_TRUE(opened) << opened.error().message.toStdString();
                // Success carries the file's size, and reading starts at the first byte in both
                // modes.
                EXPECT_EQ(*opened, 10);
                EXPECT_EQ(file.readAll(), "0123456789");
                break;
            case Outcome::absent:
                ASSERT_FALSE(opened);
                EXPECT_TRUE(opened.error().absent);
                // QFile creates a missing file when opened for reading and writing, so the
                // ReadWrite round is the one that could leave a new file here.
                EXPECT_FALSE(QFile::exists(path));
                break;
            case Outcome::refused:
                ASSERT_FALSE(opened);
                EXPECT_FALSE(opened.error().absent);
                EXPECT_FALSE(opened.error().message.isEmpty());
                EXPECT_FALSE(file.isOpen());
                break;
            }
        }
    }
}
