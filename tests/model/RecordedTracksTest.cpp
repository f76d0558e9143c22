// Every reader of a meeting's recorded tracks (the header repair, the length
// check, transcription and diarization) against tracks that are no sound
// files of the size they claim.
#include "audio/WAVRepair.h"
#include "foundation/AppLanguage.h"
#include "model/TranscriptionRules.h"
#include "speakers/DiarizationKit/WavSamples.h"
#include "transcription/WhisperTranscriber.h"

#include "support/MemoryLimit.h"
#include "support/SpecialFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <unistd.h>

using namespace kavu;

namespace {

// 16 kHz mono 16-bit sound of `frames` frames whose data chunk claims
// `claimed` bytes, followed by `trailer` (another chunk, say).
QByteArray wavBytes(quint32 frames, quint32 claimed, const QByteArray& trailer = {})
{
    QByteArray file("RIFF");
    auto put32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); file.append(b, 4); };
    auto put16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); file.append(b, 2); };
    put32(36 + claimed);
    file.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    file.append("data");
    put32(claimed);
    for (quint32 i = 0; i < frames; ++i)
        put16(quint16(qint16(i % 2 ? 8192 : -8192)));
    file.append(trailer);
    return file;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Runs `check` in a child under a memory limit where one is available, so a
// reader sized by a claim, or one that reads a device without end, ends the
// child instead of the test; true when the check held.
bool holds(const std::function<bool()>& check, QString* why)
{
    if (!test::memoryLimitAvailable)
        return check();
    const int code = test::exitCodeUnderMemoryLimit(
        [&] {
            // The child never returns into the test, even when out of memory.
            bool held = false;
            try {
                held = check();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(held ? 0 : 1);
        },
        why);
    if (code == 2)
        *why = QStringLiteral("it ran out of memory");
    return code == 0;
}

struct Reader {
    const char* name;
    // True when the reader reports the track at `path` unreadable, with the
    // words of the reader's own error style where it has any.
    std::function<bool(const QString& path)> refuses;
    // The length it reads of the track at `path`, in frames; nothing when it
    // reads none.
    std::function<std::optional<qint64>(const QString& path)> frames;
};

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> all = {
        {"repair", [](const QString& path) { return !WAVRepair::repairIfNeeded(path); }, {}},
        {"length",
         [](const QString& path) { return TranscriptionRules::duration(path) == 0; },
         [](const QString& path) -> std::optional<qint64> {
             const double seconds = TranscriptionRules::duration(path);
             return seconds > 0 ? std::optional<qint64>(qint64(seconds * 16000 + 0.5)) : std::nullopt;
         }},
        {"transcription",
         [](const QString& path) {
             const auto read = WhisperTranscriber::readSamples(path);
             return !read && read.error().kind == TranscriptionError::Kind::unreadableTrack
                 && read.error().errorDescription() == QStringLiteral("mic.wav: no es un archivo regular");
         },
         [](const QString& path) -> std::optional<qint64> {
             const auto read = WhisperTranscriber::readSamples(path);
             return read ? std::optional<qint64>(qint64(read->size())) : std::nullopt;
         }},
        {"diarization",
         [](const QString& path) {
             const auto read = WavSamples::read(path);
             return !read && read.error().message == path + QStringLiteral(": no es un archivo regular");
         },
         [](const QString& path) -> std::optional<qint64> {
             const auto read = WavSamples::read(path);
             return read ? std::optional<qint64>(qint64(read->samples.size())) : std::nullopt;
         }},
    };
    return all;
}

} // namespace

TEST(RecordedTracks, ATrackThatIsNoRegularFileIsUnreadableAtOnce)
{
    AppLanguage::setCurrent(AppLanguage::spanish);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString track = dir.filePath(QStringLiteral("mic.wav"));
    // A FIFO would hold the reading worker until someone writes to it; a link
    // to /dev/zero would be read without end.
    for (const auto kind : {test::SpecialFile::fifo, test::SpecialFile::deviceLink}) {
        SCOPED_TRACE(test::nameOf(kind));
        QFile::remove(track);
        ASSERT_TRUE(test::makeSpecialFile(kind, track));
        for (const Reader& reader : readers()) {
            SCOPED_TRACE(reader.name);
            std::optional<test::FifoWatch> watch;
            if (kind == test::SpecialFile::fifo)
                watch.emplace(track);
            QString why;
            EXPECT_TRUE(holds([&] { return reader.refuses(track); }, &why)) << why.toStdString();
            EXPECT_FALSE(watch && watch->stop()) << "the reader waited at the FIFO";
            EXPECT_TRUE(test::isStill(kind, track));
        }
    }

    // The words reach the meeting in the interface language.
    AppLanguage::setCurrent(AppLanguage::english);
    const auto read = WhisperTranscriber::readSamples(track);
    AppLanguage::setCurrent(AppLanguage::spanish);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().errorDescription(), QStringLiteral("mic.wav: not a regular file"));
}

TEST(RecordedTracks, WhatIsReadIsBoundByTheHeaderAndTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString track = dir.filePath(QStringLiteral("system.wav"));
    const QByteArray list = QByteArray("LIST") + QByteArray::fromHex("04000000") + "INFO";
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 frames;
    } cases[] = {
        {"as claimed", wavBytes(16000, 32000), 16000},
        // A claim past the end reads what is there, without sizing anything
        // by the claim.
        {"claims 4 GB", wavBytes(16000, 0xFFFFFFF0u), 16000},
        {"claims one frame more", wavBytes(16000, 32002), 16000},
        // A chunk after the samples is no sound.
        {"a chunk follows", wavBytes(8000, 16000, list), 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(track, c.bytes);
        for (const Reader& reader : readers()) {
            if (!reader.frames)
                continue;
            SCOPED_TRACE(reader.name);
            QString why;
            EXPECT_TRUE(holds([&] { return reader.frames(track) == c.frames; }, &why)) << why.toStdString();
        }
        // Only an unclosed header (data size 0) is mended; these stay as they are.
        EXPECT_FALSE(WAVRepair::repairIfNeeded(track));
        EXPECT_EQ(contentOf(track), c.bytes);
    }
}
