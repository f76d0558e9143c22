/*
 * Checks that a WAV track whose data size was left at 0 gets its sizes from the real length of the
 * file, and that files with nothing to repair keep their bytes. Broken inputs are mostly built by
 * wav() and stored by put(), and contents() is compared before and after. The last test takes its
 * track from a child process killed while the file is open.
 */
#include "AudioTestSupport.h"
#include "audio/PCMFileWriter.h"
#include "audio/WAVRepair.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace kavu;
using namespace kavu::test;

namespace {

// RIFF sizes are little-endian on any host: 16 becomes the bytes 10 00 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// RIFF/WAVE with a fmt chunk, optional extra chunks, and a "data" chunk whose
// size field says `dataSize` followed by `body`.
QByteArray wav(quint32 dataSize, const QByteArray& body, const QByteArray& before = {})
{
    // The declared 16 must match the length of the bytes added next, or a reader would look for
    // the following chunk in the wrong place.
    QByteArray fmt = QByteArray("fmt ") + le32(16);
    fmt += QByteArray::fromHex("0100" "0100" "803e0000" "007d0000" "0200" "1000");
    QByteArray out = QByteArray("RIFF") + le32(0) + "WAVE" + fmt + before + "data" + le32(dataSize) + body;
    return out;
}

// Opening truncates, so a loop can reuse one name. The file is closed on return, which puts the
// bytes on disk before the path is used.
QString put(QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    // A missing file reads as nothing.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

TEST(WAVRepair, AnUnfinishedTrackGetsItsRealSizes)
{
    QTemporaryDir dir;
    const QByteArray samples(32000, '\x11');
    struct Case { const char* name; QByteArray before; };
    // An odd chunk is followed by a pad byte its size does not count. The LIST of size 5 takes 8 +
    // 5 + 1 = 14 bytes, and a walk that skipped 13 would miss the data chunk.
    const std::vector<Case> cases = {
        {"data right after fmt", {}},
        {"odd LIST chunk with its pad byte first", QByteArray("LIST") + le32(5) + "abcde" + '\0'},
        {"filler chunk first", QByteArray("FLLR") + le32(8) + QByteArray(8, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = put(dir, QStringLiteral("mic.wav"), wav(0, samples, c.before));
        EXPECT_TRUE(WAVRepair::repairIfNeeded(path));
        auto repaired = readWav(path);
        ASSERT_TRUE(repaired);
        EXPECT_EQ(repaired->dataSize, 32000u);
        // The RIFF size leaves out its own first 8 bytes: a plain track of 32044 bytes says 32036.
        EXPECT_EQ(repaired->riffSize, quint32(repaired->fileSize - 8));
        EXPECT_EQ(repaired->samples.size(), 16000u);
        // A repaired file is sound now: a second call leaves it alone.
        const QByteArray after = contents(path);
        EXPECT_FALSE(WAVRepair::repairIfNeeded(path));
        EXPECT_EQ(contents(path), after);
    }
}

// Repair is due when a RIFF/WAVE file has a data chunk of size 0 with bytes after it. Each case
// lacks some part of that.
TEST(WAVRepair, FilesWithNothingToRepairAreLeftUntouched)
{
    QTemporaryDir dir;
    // A closed track from the writer.
    const QString closed = dir.filePath(QStringLiteral("system.wav"));
    {
        auto writer = PCMFileWriter::open(closed, std::nullopt);
        ASSERT_TRUE(writer);
        (*writer)->append(sine(16000, 1, 1600, 440, 0.5f));
        (*writer)->close();
    }
    struct Case { const char* name; QString path; };
    // left(30) cuts inside the fmt chunk and left(36) just before "data". The explicit 12 keeps
    // the leading zero bytes, where a C string would end.
    const std::vector<Case> cases = {
        {"closed track", closed},
        {"header only", put(dir, QStringLiteral("a.wav"), wav(0, {}))},
        {"shorter than a header", put(dir, QStringLiteral("b.wav"), wav(0, {}).left(30))},
        {"wrong but non-zero data size", put(dir, QStringLiteral("d.wav"), wav(10, QByteArray(500, '\1')))},
        {"not RIFF/WAVE", put(dir, QStringLiteral("e.m4a"), QByteArray("\0\0\0\x20" "ftypM4A ", 12) + QByteArray(500, '\2'))},
        {"no data chunk", put(dir, QStringLiteral("f.wav"), wav(0, {}).left(36) + QByteArray("LIST") + le32(400) + QByteArray(400, '\3'))},
        {"missing file", dir.filePath(QStringLiteral("missing.wav"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = contents(c.path);
        EXPECT_FALSE(WAVRepair::repairIfNeeded(c.path));
        EXPECT_EQ(contents(c.path), before);
    }
}

TEST(WAVRepair, AFileBeyondTheThirtyTwoBitSizesIsRefused)
{
    QTemporaryDir dir;
    const QString path = put(dir, QStringLiteral("huge.wav"), wav(0, QByteArray(100, '\1')));
    QFile f(path);
    // This makes 2^32 bytes, one more than a 32-bit field can state, so a size written here would
    // wrap.
    ASSERT_TRUE(f.resize(qint64(std::numeric_limits<quint32>::max()) + 1)); // sparse
    EXPECT_FALSE(WAVRepair::repairIfNeeded(path));
    f.resize(0);
}

// A recording process killed mid-recording: what it wrote stays, and the
// repair turns the track into a playable file holding all of it.
TEST(WAVRepair, ATrackOfAKilledRecordingIsRecovered)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mic.wav"));
    QProcess child;
    child.start(QStringLiteral(KAVU_WRITER_CHILD), {path, QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    // The child prints its line after waitUntilWritten(), so killing it from here on loses none of
    // the 30 buffers.
    ASSERT_TRUE(child.waitForReadyRead(20000));
    const QByteArray line = child.readLine().trimmed();
    ASSERT_EQ(line, "written 30");
    child.kill();
    child.waitForFinished();

    auto before = readWav(path);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->dataSize, 0u);
    EXPECT_TRUE(before->samples.empty());

    EXPECT_TRUE(WAVRepair::repairIfNeeded(path));
    auto after = readWav(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->samples.size(), size_t(30 * 1600));
    EXPECT_GT(after->peak(), 10000);
}
