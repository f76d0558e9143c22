/*
 * Checks the decisions made around a transcription: which model a setting selects, what vocabulary
 * prompt is built, how long a track lasts and whether text heard live can be used. Tracks are WAV
 * files put together byte by byte in temporary folders, some with false sizes in their headers,
 * since duration() has to cope with what a file really holds. The last test hands duration() to
 * usableLiveText() as a callback, which shows when a track is measured at all.
 */
#include "model/TranscriptionRules.h"

#include "support/MemoryLimit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

// A 16 kHz mono 16-bit WAV of `seconds`; `headerSaysEmpty` writes the
// header an unfinished recording leaves (data size 0).
QString writeWav(const QString& path, double seconds, bool headerSaysEmpty = false)
{
    // Cut to whole samples before doubling, so the count is always even: 2.5 s gives 40,000
    // samples and 80,000 bytes.
    const quint32 bytes = static_cast<quint32>(seconds * 16000) * 2;
    QByteArray file("RIFF");
    // WAV fields are little-endian, so they are converted instead of being copied in the host's
    // byte order.
    auto put32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); file.append(b, 4); };
    auto put16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); file.append(b, 2); };
    // The RIFF size leaves out its own first eight bytes: 36 bytes of the 44-byte header, plus the
    // sound. An "empty" header still has all its samples written after it.
    put32(headerSaysEmpty ? 36 : 36 + bytes);
    file.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    // 16,000 samples a second at two bytes each make the 32,000 bytes a second that follow; the
    // next 2 is the size of one mono sample.
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    file.append("data");
    put32(headerSaysEmpty ? 0 : bytes);
    file.append(QByteArray(bytes, '\0'));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(file);
    return path;
}

// One second of 16 kHz mono 16-bit sound whose format chunk claims
// `fmtSize` bytes; the chunk's real body is 16 bytes, padded with zeros up to
// `fmtSize` when that is small.
QString writeWavWithFormatSize(const QString& path, quint32 fmtSize)
{
    QByteArray file("RIFF");
    auto put32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); file.append(b, 4); };
    auto put16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); file.append(b, 2); };
    // Left at 0, so the one second expected of the readable files has to come from the chunks
    // themselves.
    put32(0);
    file.append("WAVEfmt ");
    put32(fmtSize);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    // RIFF chunks of odd size carry an extra byte: 19 gives 3 bytes of body and 1 of padding. The
    // subtraction is unsigned, so fmtSize must be at least 16. Large sizes get no body at all,
    // just the claim.
    if (fmtSize < 64)
        file.append(QByteArray(fmtSize - 16 + fmtSize % 2, '\0'));
    file.append("data");
    put32(32000);
    file.append(QByteArray(32000, '\0'));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(file);
    return path;
}

std::vector<WhisperSegment> words(const char* text)
{
    return {WhisperSegment{0, 1, QString::fromUtf8(text), {}}};
}

} // namespace

TEST(TranscriptionRules, ModelFromTheSetting)
{
    EXPECT_EQ(TranscriptionRules::whisperModel(QStringLiteral("base")), WhisperModel(WhisperModel::base));
    EXPECT_EQ(TranscriptionRules::whisperModel(QStringLiteral("small")), WhisperModel(WhisperModel::small));
    // Names are matched exactly, case included; an empty or unknown one falls back to the large
    // model.
    for (const char* other : {"large-v3-turbo-q5_0", "Base", "", "tiny"})
        EXPECT_EQ(TranscriptionRules::whisperModel(QString::fromUtf8(other)), WhisperModel(WhisperModel::largeTurbo))
            << other;
}

TEST(TranscriptionRules, VocabularyPromptOnATable)
{
    struct Case {
        QString user;
        QStringList terms;
        QString prompt;
    };
    const QString long600(600, u'k');
    // The user's name comes first, empty terms are skipped, and a prompt with nothing in it gets
    // no full stop. The cut to 500 characters comes before the full stop, so the longest prompt
    // has 501: "Ana, ", 495 letters and the stop.
    const std::vector<Case> cases = {
        {QString(), {}, QString()},
        {QString(), {QString(), QString()}, QString()},
        {QStringLiteral("Ana"), {}, QStringLiteral("Ana.")},
        {QString(), {QStringLiteral("Kavu"), QString(), QStringLiteral("OKR")}, QStringLiteral("Kavu, OKR.")},
        {QStringLiteral("Ana"), {QStringLiteral("Kavu")}, QStringLiteral("Ana, Kavu.")},
        {QStringLiteral("Ana"), {long600}, (QStringLiteral("Ana, ") + long600).left(500) + u'.'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptionRules::vocabularyPrompt(c.user, c.terms), c.prompt) << c.user.toStdString();
}

TEST(TranscriptionRules, DurationRepairsAndMeasures)
{
    QTemporaryDir dir;
    EXPECT_DOUBLE_EQ(TranscriptionRules::duration(writeWav(dir.filePath("a.wav"), 2.5)), 2.5);
    // An unclosed track is repaired and measured whole.
    EXPECT_DOUBLE_EQ(TranscriptionRules::duration(writeWav(dir.filePath("b.wav"), 1.0, true)), 1.0);
    // A missing file and one that is no WAV both measure 0, so callers cannot tell them from an
    // empty track.
    EXPECT_EQ(TranscriptionRules::duration(dir.filePath("missing.wav")), 0);
    QFile junk(dir.filePath("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a wav file at all");
    // Closed before measuring, so that the buffered bytes are in the file when it is read.
    junk.close();
    EXPECT_EQ(TranscriptionRules::duration(junk.fileName()), 0);
}

TEST(TranscriptionRules, AFormatChunkSizeIsBoundByTheFile)
{
    QTemporaryDir dir;
    // Longer format chunks than the plain 16 bytes are read past, not misread.
    for (quint32 size : {18u, 19u, 40u})
        EXPECT_DOUBLE_EQ(TranscriptionRules::duration(writeWavWithFormatSize(dir.filePath("ok.wav"), size)), 1.0) << size;

    // A size beyond the file's end is damage; reading it whole would ask for
    // gigabytes, which under a memory limit ends the process.
    for (quint32 size : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 32100u}) {
        // The sizes sit on different edges: adding a padding byte to 0xFFFFFFFF wraps to 0 in 32
        // bits, 0x80000000 is negative when read as signed, and 32100 is just 76 more than the
        // 32,024 bytes that follow the chunk's header.
        const QString path = writeWavWithFormatSize(dir.filePath("claims.wav"), size);
        if (!test::memoryLimitAvailable) {
            EXPECT_EQ(TranscriptionRules::duration(path), 0) << size;
            continue;
        }
        QString why;
        // The outcome travels as an exit code, 0 for the expected duration. _exit ends the process
        // without running exit handlers or static destructors.
        const int code = test::exitCodeUnderMemoryLimit([&] { ::_exit(TranscriptionRules::duration(path) == 0 ? 0 : 1); }, &why);
        EXPECT_EQ(code, 0) << "format size " << size << ": " << why.toStdString();
    }
}

TEST(TranscriptionRules, LiveTextReuseOnATable)
{
    QTemporaryDir dir;
    const QString sixty = writeWav(dir.filePath("60.wav"), 60);
    const QString sixtyOne = writeWav(dir.filePath("61.wav"), 61);
    const QString missing = dir.filePath("none.wav");
    struct Case {
        const char* name;
        std::optional<std::vector<WhisperSegment>> live;
        QString track;
        bool usable;
        bool measured;
    };
    // Text with words is used without measuring. Empty live text is accepted for a track of 60 s
    // but not of 61 s; an unreadable track measures 0 and so passes as a short one.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, sixtyOne, false, false},
        {"empty, 60 s", std::vector<WhisperSegment>{}, sixty, true, true},
        {"empty, 61 s", std::vector<WhisperSegment>{}, sixtyOne, false, true},
        {"empty, unreadable", std::vector<WhisperSegment>{}, missing, true, true},
        {"text, 61 s", words("hola"), sixtyOne, true, false},
    };
    for (const Case& c : cases) {
        bool measured = false;
        // The length is passed as a function, so the file is read just when the answer depends on
        // it; the flag records whether that happened.
        const auto result = TranscriptionRules::usableLiveText(c.live, [&] {
            measured = true;
            return TranscriptionRules::duration(c.track);
        });
        EXPECT_EQ(result.has_value(), c.usable) << c.name;
        EXPECT_EQ(measured, c.measured) << c.name;
        if (result && c.live) {
            EXPECT_EQ(*result, *c.live) << c.name;
        }
    }
}
