/*
 * Checks the import of audio files against real ones, made on the spot with sox and ffmpeg in a
 * temporary directory per test. The tests cover what `inspect` tells of a file (length, hash,
 * name, start), the track `convert` writes, and how each refuses bad input. The first test needs a
 * process in which nothing has been imported yet, so its place ahead of the others matters. Both
 * programs must be available to run.
 */
#include "AudioTestSupport.h"
#include "audio/AudioImport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace kavu;
using namespace kavu::test;

namespace {

// Runs sox or ffmpeg from the build root to make a fixture.
void run(const QString& program, const QStringList& arguments)
{
    // The wait is at most 60 seconds and also fails if the program cannot start. A failed ASSERT
    // leaves only this function, so the caller carries on with a file that may be missing.
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// A 440 Hz tone of `seconds` at `rate` with `channels`, written by sox.
QString tone(QTemporaryDir& dir, const QString& name, double seconds, int rate = 44100, int channels = 2)
{
    // sox picks the format from the name's extension. Volume 0.5 puts the peak near 16000 in
    // 16-bit samples, well above the 8000 that the conversion test asks for.
    const QString path = dir.filePath(name);
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                                QString::number(channels), path, QStringLiteral("synth"), QString::number(seconds),
                                QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")});
    return path;
}

using AudioImport::Failure;

Failure failureOf(const std::expected<AudioImport::Info, AudioImport::Error>& result)
{
    // The result must hold an error, so callers assert that first. `std::get` throws if the error
    // is of another alternative than `Failure`.
    return std::get<AudioImport::Failure>(result.error());
}

// Whether the process has a library whose file name starts with `name` mapped.
bool mapped(const char* name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The slash ties the match to the start of a file name, while the open end lets a version
    // suffix follow. If the map cannot be read the answer is false, the same as for a library not
    // loaded.
    return maps.readAll().contains(QByteArray("/") + name);
}

} // namespace

// Holds only if no import ran earlier in the process; shuffling the tests or importing in one
// placed before this breaks the first check.
TEST(AudioImport, FFmpegIsLoadedOnlyByTheFirstImport)
{
    // Linked, FFmpeg and its codecs would load with every start of Kavu.
    for (const char* library : {"libavformat.so", "libavcodec.so"})
        EXPECT_FALSE(mapped(library)) << library;
    QTemporaryDir dir;
    const auto info = AudioImport::inspect(tone(dir, QStringLiteral("a.wav"), 2.0));
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->duration, 2.0, 0.001);
    for (const char* library : {"libavformat.so", "libavcodec.so"})
        EXPECT_TRUE(mapped(library)) << library;
}

TEST(AudioImport, CommonFormatsBecomeSixteenKilohertzMonoTracks)
{
    QTemporaryDir dir;
    const QString wav = tone(dir, QStringLiteral("a.wav"), 3.0, 48000, 2);
    const QString flac = tone(dir, QStringLiteral("b.flac"), 3.0, 44100, 1);
    const QString mp3 = tone(dir, QStringLiteral("c.mp3"), 3.0, 44100, 2);
    const QString m4a = dir.filePath(QStringLiteral("d.m4a"));
    run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                                   QStringLiteral("-c:a"), QStringLiteral("aac"), m4a});
    // WAV and FLAC keep the exact sample count. MP3 and AAC code whole frames and add padding: an
    // MP3 frame is 1152 samples, about 26 ms at 44100 Hz, so 0.06 s leaves room for two.
    struct Case { QString path; double tolerance; };
    for (const auto& c : std::vector<Case>{{wav, 0.001}, {flac, 0.001}, {mp3, 0.06}, {m4a, 0.06}}) {
        SCOPED_TRACE(c.path.toStdString());
        auto info = AudioImport::inspect(c.path);
        ASSERT_TRUE(info);
        EXPECT_NEAR(info->duration, 3.0, c.tolerance);
        // A SHA-256 is 32 bytes, which makes 64 hex digits.
        EXPECT_EQ(info->hash.size(), 64);

        // The same path is used on each pass, so from the second case on `convert` meets an
        // existing track and has to replace it.
        const QString track = dir.filePath(QStringLiteral("system.wav"));
        ASSERT_TRUE(AudioImport::convert(c.path, track));
        auto out = readWav(track);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->rate, 16000u);
        EXPECT_EQ(out->channels, 1);
        EXPECT_EQ(out->bits, 16);
        // The extra 0.005 s, 80 samples at 16 kHz, allows for the resampler's edges.
        EXPECT_NEAR(out->seconds(), 3.0, c.tolerance + 0.005);
        // Shows that the tone itself came through; a silent track of the right length would pass
        // the other checks.
        EXPECT_GT(out->peak(), 8000);
    }
}

TEST(AudioImport, LengthBoundsAreOneSecondAndThreeHours)
{
    QTemporaryDir dir;
    struct Case { double seconds; std::optional<Failure> failure; };
    // The lower bound is exclusive: exactly one second still counts as empty. At 16 kHz, 1.01 s is
    // 16160 whole samples, so the length can be compared almost exactly.
    const std::vector<Case> cases = {{0.5, Failure::empty}, {1.0, Failure::empty}, {1.01, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto info = AudioImport::inspect(tone(dir, QStringLiteral("t.wav"), c.seconds, 16000, 1));
        if (c.failure) {
            ASSERT_FALSE(info);
            EXPECT_EQ(failureOf(info), *c.failure);
        } else {
            ASSERT_TRUE(info);
            EXPECT_NEAR(info->duration, c.seconds, 1e-6);
        }
    }

    // 10801 s of 1 kHz 8-bit silence, the smallest file that long.
    const QString longFile = dir.filePath(QStringLiteral("long.wav"));
    // Three hours are 10800 s, so this is one second over the limit.
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("1000"), QStringLiteral("-c"),
                                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("8"), longFile,
                                QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("10801")});
    // Stands in for the real hash function and counts its calls. Zero calls below prove that the
    // length is judged before the whole file is read.
    int hashed = 0;
    auto counting = [&](const QString& path) {
        ++hashed;
        return AudioImport::contentHash(path);
    };
    auto tooLong = AudioImport::inspect(longFile, Clock::system(), counting);
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(failureOf(tooLong), Failure::tooLong);
    EXPECT_EQ(hashed, 0);
}

TEST(AudioImport, AFileThatCannotBeHashedIsToldInTheInterfaceLanguage)
{
    QTemporaryDir dir;
    // The file is not created, so reading it must fail. The expected message names the file
    // without its directory and then gives the reason, in Spanish.
    const auto hash = AudioImport::contentHash(dir.filePath(QStringLiteral("gone.wav")));
    ASSERT_FALSE(hash);
    EXPECT_EQ(hash.error().message, QStringLiteral("No se pudo leer el archivo gone.wav: No se pudo leer o escribir el archivo."));
}

TEST(AudioImport, FilesThatAreNotAudioAreUnreadable)
{
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("notes.mp3")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The name says MP3 but the content is plain text, so the extension alone must not be enough
    // to pass.
    text.write(QByteArray("Orden del día: presupuesto, contrataciones.\n").repeated(200));
    text.close();
    for (const QString& path : {text.fileName(), dir.filePath(QStringLiteral("missing.wav"))}) {
        SCOPED_TRACE(path.toStdString());
        auto info = AudioImport::inspect(path);
        ASSERT_FALSE(info);
        EXPECT_EQ(failureOf(info), Failure::unreadable);
    }
    auto converted = AudioImport::convert(text.fileName(), dir.filePath(QStringLiteral("system.wav")));
    ASSERT_FALSE(converted);
    EXPECT_EQ(std::get<Failure>(converted.error()), Failure::unreadable);
    // A refused conversion must not leave a track behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("system.wav"))));

    auto missing = AudioImport::convert(dir.filePath(QStringLiteral("missing.wav")), dir.filePath(QStringLiteral("x.wav")));
    ASSERT_FALSE(missing);
    // For a missing file the two calls differ: `inspect` reports `unreadable`, as the loop above
    // checks, while `convert` reports a `FileError`.
    EXPECT_TRUE(std::holds_alternative<FileError>(missing.error()));
}

TEST(AudioImport, HashNameAndStartComeFromTheFile)
{
    QTemporaryDir dir;
    // Two suffixes on purpose: only the last is removed, so the expected name still ends in
    // ".m4a".
    const QString first = tone(dir, QStringLiteral("Reunión lunes.m4a.wav"), 2.0, 16000, 1);
    ASSERT_TRUE(QFile::copy(first, dir.filePath(QStringLiteral("copy.wav"))));

    QFile bytes(first);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    // Hashed here independently from the whole file, so the import's own function is not checked
    // against itself.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256).toHex());

    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::UTC);
    FixedClock clock(now);
    const QDateTime modified = now.addSecs(-600);
    {
        // Setting a file's time needs it open; the block closes it before `inspect` reads it.
        QFile f(first);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    auto info = AudioImport::inspect(first, clock);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->hash, expected);
    EXPECT_EQ(info->name, QStringLiteral("Reunión lunes.m4a"));
    // The modification time counts as the end of the recording and the length is taken off:
    // 11:50:00 less 2 s gives 11:49:58.
    EXPECT_EQ(info->recordedAt, modified.addSecs(-2));

    auto copy = AudioImport::inspect(dir.filePath(QStringLiteral("copy.wav")), clock);
    ASSERT_TRUE(copy);
    // The same bytes under another name must give the same hash, as neither name nor date goes
    // into it.
    EXPECT_EQ(copy->hash, info->hash);
    EXPECT_EQ(copy->name, QStringLiteral("copy"));

    // A file dated tomorrow is taken to end now.
    const QString flac = tone(dir, QStringLiteral("Reunión lunes.flac"), 2.0, 16000, 1);
    {
        QFile f(flac);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addDays(1), QFileDevice::FileModificationTime));
    }
    auto future = AudioImport::inspect(flac, clock);
    ASSERT_TRUE(future);
    EXPECT_EQ(future->name, QStringLiteral("Reunión lunes"));
    // 11:59:58 today: the end is capped at the clock's time before the two seconds are taken off.
    EXPECT_EQ(future->recordedAt, now.addSecs(-2));
}

TEST(AudioImport, ContentTypesStartWithAnyAudio)
{
    const QStringList types = AudioImport::contentTypes();
    ASSERT_EQ(types.size(), 5);
    // The order matters here: the general pattern comes first, before the specific types.
    EXPECT_EQ(types.first(), QStringLiteral("audio/*"));
    EXPECT_TRUE(types.contains(QStringLiteral("audio/mp4")));
}

// A container that states its length but whose audio data was zeroed decodes
// to next to nothing: refused, not imported as a silent track.
TEST(AudioImport, AFileWhoseAudioDoesNotDecodeIsUnreadable)
{
    QTemporaryDir dir;
    const QString wav = tone(dir, QStringLiteral("a.wav"), 3.0, 44100, 1);
    const QString m4a = dir.filePath(QStringLiteral("d.m4a"));
    // `+faststart` places the index ahead of the media data. The zeroing below touches the media
    // box alone, so the stated length survives.
    run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                                   QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"),
                                   QStringLiteral("+faststart"), m4a});
    QFile file(m4a);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The media data box: its size, its type, then the coded audio.
    const qsizetype type = bytes.indexOf("mdat");
    // Four bytes of size stand before the type, so it must be found far enough in for them to be
    // read.
    ASSERT_GT(type, 4);
    // The size is big-endian: bytes 00 00 C0 10 make 49168.
    const quint32 boxSize = (quint32(uchar(bytes[type - 4])) << 24) | (quint32(uchar(bytes[type - 3])) << 16)
                            | (quint32(uchar(bytes[type - 2])) << 8) | quint32(uchar(bytes[type - 1]));
    // The size counts from the box's start, four bytes before the type, and includes the header.
    // With the type at 2004 and a size of 49168, the box runs from 2000 to 51168. The file's own
    // length caps it.
    const qsizetype end = std::min<qsizetype>(type - 4 + boxSize, bytes.size());
    // Makes sure there is a real amount of coded audio to erase; otherwise the test would prove
    // nothing.
    ASSERT_GT(end - (type + 4), 1000);
    std::fill(bytes.begin() + type + 4, bytes.begin() + end, '\0');
    // Reading left the position at the end. Writing the same number of bytes from the start
    // overwrites the file without changing its length.
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();

    auto info = AudioImport::inspect(m4a);
    ASSERT_TRUE(info); // the container still states three seconds
    const QString track = dir.filePath(QStringLiteral("system.wav"));
    auto converted = AudioImport::convert(m4a, track);
    ASSERT_FALSE(converted);
    ASSERT_TRUE(std::holds_alternative<Failure>(converted.error()));
    EXPECT_EQ(std::get<Failure>(converted.error()), Failure::unreadable);
    // The failure shows up only while decoding, so this also checks that nothing is left at the
    // target path by then.
    EXPECT_FALSE(QFile::exists(track));
}
