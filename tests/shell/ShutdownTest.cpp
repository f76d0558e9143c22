// A Kavu that records is ended as a log-out ends it, by SIGTERM: the
// recording closes both tracks and its meeting is left failed, not queued.
#include "audio/AudioTestSupport.h"
#include "audio/PrivateSoundServer.h"
#include "audio/PCMFileWriter.h"
#include "foundation/Clock.h"
#include "records/MeetingStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace kavu::test {
namespace {

// Waits for a whole line, the end of the process or the time limit, whichever comes first. Waiting
// in slices of at most 200 ms lets the loop notice the other two. With nothing to read the result
// is empty, which fails the caller's prefix check.
QString readLine(QProcess& process, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && process.state() == QProcess::Running && timer.elapsed() < milliseconds)
        process.waitForReadyRead(200);
    return QString::fromUtf8(process.readLine()).trimmed();
}

TEST(Shutdown, SigtermWhileRecordingLeavesAFailedMeetingWithWholeTracks)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready());
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    {
        // The tone file must be closed before the players open it, so the writer lives in its own
        // block.
        auto writer = PCMFileWriter::open(tone, std::nullopt);
        ASSERT_TRUE(writer);
        (*writer)->append(sine(16000, 1, 16000, 440, 0.6f));
        (*writer)->close();
    }

    QProcessEnvironment environment = sound.environment();
    // The child gets its own home and XDG folders inside the temporary folder, which keeps its
    // meetings and settings apart from those of the user running the test.
    for (const char* folder : {"home", "data", "config", "cache"})
        QDir().mkpath(dir.filePath(QString::fromLatin1(folder)));
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // Errors go straight to the test's own output, leaving only the child's printed lines in the
    // channel parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(KAVU_RECORDING_CHILD), {});
    ASSERT_TRUE(child.waitForStarted(5000));
    const QString started = readLine(child, 15000);
    ASSERT_TRUE(started.startsWith(QStringLiteral("recording "))) << started.toStdString();
    // "recording " is ten characters long, so the rest of the line is the meeting's id. A child
    // that could not start prints "failed" and the reason instead, which the assertion above
    // shows.
    const QString id = started.mid(10);

    auto system = sound.client(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), tone});
    auto voice = sound.client(QStringLiteral("paplay"), {QStringLiteral("--device=micfeed"), tone});
    // Both players run at once and are waited for before the signal, so each track has the whole
    // tone behind it when the recording is cut off.
    EXPECT_TRUE(system->waitForFinished(10000));
    EXPECT_TRUE(voice->waitForFinished(10000));

    ::kill(pid_t(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(15000));
    // A normal exit shows that the signal was turned into a quit; its default action would have
    // ended the child as a crash. Code 3 would mean that recording never started.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    // The first line was already consumed, so this is what the child prints after its event loop:
    // nothing queued and nothing being processed.
    EXPECT_EQ(QString::fromUtf8(child.readAll()).trimmed(), QStringLiteral("queued 0 processing 0"));

    // Read as written, before any store could repair them.
    const QString root = MeetingStore::resolveRoot(dir.filePath(QStringLiteral("data")));
    const QString folder = root + QStringLiteral("/meetings/") + id;
    for (const char* name : {"mic.wav", "system.wav"}) {
        SCOPED_TRACE(name);
        const auto wav = readWav(folder + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(wav);
        // The RIFF size leaves out the first 8 bytes and the data size the 44-byte header: a file
        // of 32044 bytes must state 32036 and 32000. Sizes not brought up to date at the end would
        // fail here.
        EXPECT_EQ(wav->riffSize, quint32(wav->fileSize - 8));
        EXPECT_EQ(wav->dataSize, quint32(wav->fileSize - 44));
        EXPECT_EQ(wav->rate, 16000u);
        EXPECT_GT(wav->seconds(), 0.9);
        EXPECT_GT(wav->peak(), 8000); // the tone reached the track
    }
    QFile json(folder + QStringLiteral("/meeting.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(stored.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(stored.value(QStringLiteral("statusDetail")).toString(), QStringLiteral("Kavu se cerró mientras grababa."));
    EXPECT_TRUE(stored.value(QStringLiteral("endedAt")).isString());

    // The store reads it back as it was saved.
    MeetingStore store(root, Clock::system());
    const auto meeting = store.meeting(id);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->status, MeetingStatus::failed);
    EXPECT_EQ(meeting->statusDetail, std::optional<QString>(QStringLiteral("Kavu se cerró mientras grababa.")));
    // Asserted first because the comparison below dereferences it.
    ASSERT_TRUE(meeting->endedAt);
    EXPECT_GE(*meeting->endedAt, meeting->startedAt);
}

} // namespace
} // namespace kavu::test
