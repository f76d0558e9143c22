/*
 * Exercises writeFileAtomically and moveNoReplace on real files in temporary folders. Tests of a
 * refused or interrupted write first put known content in place, make the write fail, then read
 * the path back to see that the old content is whole. Several also list the folder, so a leftover
 * working file would show up as an extra name. The tests share no files, but two of them change a
 * folder mode or process-wide limits and must put these back before checking results.
 */
#include "foundation/AtomicFile.h"
#include "foundation/ErrorText.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavu;

namespace {
// Returns a marker instead of empty bytes when the file can't be opened, so a missing file can't
// pass for an empty one in a comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
}

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporaryFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    ASSERT_TRUE(writeFileAtomically(path, "second, longer"));
    EXPECT_EQ(readAll(path), "second, longer");
    // QDir::Hidden makes the listing include names that start with a dot, which a plain
    // QDir::Files listing would omit.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.json"});
}

// A link in the data folder to a file elsewhere (or to nothing) is replaced
// by the file: what it pointed to is never written.
TEST(AtomicFile, ALinkIsReplacedByTheFileNotWrittenThrough)
{
    QTemporaryDir outside;
    QTemporaryDir data;
    const QString target = outside.filePath("elsewhere.json");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not ours");
    file.close();
    struct Case {
        const char* name;
        QString pointsTo;
    };
    // The first link has a real file behind it. The second points to a name that doesn't exist, so
    // writing through it would create missing.json.
    for (const Case& c : {Case{"linked.json", target}, Case{"dangling.json", outside.filePath("missing.json")}}) {
        const QString path = data.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QFile::link(c.pointsTo, path)) << c.name;
        ASSERT_TRUE(writeFileAtomically(path, "ours")) << c.name;
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << c.name;
        EXPECT_EQ(readAll(path), "ours") << c.name;
    }
    EXPECT_EQ(readAll(target), "not ours");
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("missing.json")));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"elsewhere.json"});
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"dangling.json", "linked.json"}));
}

TEST(AtomicFile, FailedWriteLeavesOldFileWhole)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions; covered by the missing-folder case";
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0500);
    // With mode 0500 the folder can be read and entered, but no entry can be created or renamed in
    // it. Mode 0700 returns before the checks, so QTemporaryDir can delete the contents.
    const auto result = writeFileAtomically(path, "new");
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_FALSE(result);
    EXPECT_EQ(readAll(path), "old");
}

TEST(AtomicFile, MissingFolderIsAnErrorWithMessage)
{
    QTemporaryDir dir;
    const auto result = writeFileAtomically(dir.filePath("gone/a.json"), "x");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.isEmpty());
}

TEST(AtomicFile, WriteCutShortLeavesOldFileWhole)
{
    // A file-size limit makes the write fail part-way, as a full disk would.
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    // Written before the limit is lowered; its 11 bytes are the content that must survive.
    ASSERT_TRUE(writeFileAtomically(path, "old content"));

    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the oversized write return
    // an error that the code under test can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit drops, so an unprivileged process may raise it again. The 4096-byte
    // write passes 64 bytes and fails part-way.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // No assertion stands between this call and the restoring lines: a failed ASSERT returns at
    // once and would leave the limit on later tests.
    const auto result = writeFileAtomically(path, QByteArray(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(result);
    // The cause in the user's words, not the C library's.
    EXPECT_EQ(result.error().message, QStringLiteral("No queda espacio en el disco."));
    EXPECT_EQ(readAll(path), "old content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.json"});
}

// Written a piece at a time: the pieces in order, and a writer that stops
// part-way leaves the old file as it was and nothing beside it, whether the
// path is a file or a link.
TEST(AtomicFile, APiecewiseWriteThatStopsLeavesTheOldFileWhole)
{
    QTemporaryDir outside;
    QTemporaryDir data;
    const QString target = outside.filePath("elsewhere.json");
    ASSERT_TRUE(writeFileAtomically(target, "not ours"));
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a link" : "a file");
        const QString path = data.filePath(linked ? "linked.json" : "plain.json");
        if (linked)
            ASSERT_TRUE(QFile::link(target, path));
        else
            ASSERT_TRUE(writeFileAtomically(path, "old"));
        // For the link this reads the target's content, "not ours"; for the plain file, "old".
        const QByteArray before = readAll(path);
        const auto stopped = writeFileAtomically(path, [](QIODevice& out) {
            // The text is 12 bytes long, but "&& false" makes the writer report failure even after
            // a full write.
            return out.write("half of it, ") == 12 && false;
        });
        EXPECT_FALSE(stopped);
        EXPECT_EQ(readAll(path), before);
        // A stopped write must also leave the link itself in place, not just the content seen
        // through it.
        EXPECT_EQ(linked, QFileInfo(path).isSymLink());

        ASSERT_TRUE(writeFileAtomically(path, [](QIODevice& out) {
            for (const char* piece : {"uno ", "dos ", "tres"})
                if (out.write(piece) != qint64(std::strlen(piece)))
                    return false;
            return true;
        }));
        EXPECT_EQ(readAll(path), "uno dos tres");
        EXPECT_FALSE(QFileInfo(path).isSymLink());
    }
    EXPECT_EQ(readAll(target), "not ours");
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"linked.json", "plain.json"}));
}

TEST(AtomicFile, TargetThatIsAFolderIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("taken");
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_FALSE(writeFileAtomically(path, "x"));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(AtomicFile, MoveNoReplaceRefusesExistingTarget)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b"), c = dir.filePath("c");
    ASSERT_TRUE(writeFileAtomically(a, "A"));
    ASSERT_TRUE(writeFileAtomically(b, "B"));
    // The user reads the cause in a few words of the interface, not the C library's English.
    const auto refused = moveNoReplace(a, b);
    ASSERT_FALSE(refused);
    // An occupied target and, below, a missing source both give the same general file message.
    EXPECT_EQ(refused.error().message, ErrorText::text(ErrorText::Cause::file));
    const auto missing = moveNoReplace(dir.filePath("nothing"), dir.filePath("d"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, ErrorText::text(ErrorText::Cause::file));
    EXPECT_EQ(readAll(a), "A");
    EXPECT_EQ(readAll(b), "B");
    EXPECT_TRUE(moveNoReplace(a, c));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(readAll(c), "A");
}
