/*
 * Drives VoiceLibrary against real files in a temporary folder and checks what reaches the disk,
 * what stays in memory and what is logged. A test opens a library through the fixture, changes it,
 * then calls flush before looking at a file, because writes can land later than the call that asks
 * for them. A second library opened on the same folder shows what was really stored. The clock
 * stands still, so timestamps and set-aside file names are known beforehand. Failures come from
 * damaged bytes, special files, blocked folders and numbers JSON cannot hold.
 */
#include "VoiceTestSupport.h"
#include "records/BlockedFolder.h"
#include "support/SpecialFiles.h"
#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "speakers/VoiceLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>
#include <optional>

#include <sys/stat.h>

using namespace kavu;

namespace {

const QDateTime now(QDate(2025, 5, 2), QTime(12, 0, 0), QTimeZone::UTC);

// Returns the permission bits, or 0xffff when stat fails. The mask keeps a real result at 07777 or
// below, so a missing file can never pass for one with the expected mode.
unsigned fileMode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0xffff;
}

// Members are built in the order they stand: settings and folder need dir, and file needs folder.
// The data folder itself is not made here, so a library starts without one unless the test makes
// it. A library works on these settings, so a test declares the fixture first.
struct Fixture {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    FixedClock clock{now};
    QString folder = dir.filePath(QStringLiteral("data/voices"));
    QString file = folder + QStringLiteral("/voices.json");

    Fixture() { settings.setBool(QStringLiteral("rememberVoices"), true); }
    std::unique_ptr<VoiceLibrary> open(bool persists = true)
    {
        return std::make_unique<VoiceLibrary>(folder, persists, settings, clock);
    }
    // ASSERT_TRUE leaves only this helper when the open fails, not the test that called it. The
    // bytes are handed to the system by the return, since f closes as it goes out of scope.
    void writeFile(const QByteArray& bytes)
    {
        QDir().mkpath(folder);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readFile() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Total speech is set five seconds above the solo time: the default gives 35 and 30. The speaker
// number stays 1, as enrol below passes the speaker separately.
SpeakerVoice voice(std::vector<float> embedding, double solo = 30)
{
    return {1, std::move(embedding), solo + 5, solo};
}

// Alternative 0 of the result is what the tests take as success. Meeting and person number
// together name the sample, so enrolling the same pair again replaces it. The date is the day
// before the clock's.
VoiceLibrary::EnrollmentResult enrol(VoiceLibrary& library, const char* name, const char* meeting, int speaker,
                                     std::vector<float> embedding = axis(0))
{
    return library.enroll(voice(std::move(embedding)), QString::fromUtf8(name), std::nullopt, std::nullopt,
                          QString::fromLatin1(meeting), Speaker::person(speaker), QStringLiteral("Zoom"), now.addDays(-1));
}

// A null updatedAt leaves the whole key out instead of writing an empty one. Both values go in
// through a single arg call, so text put in for %1 is not searched for further place marks.
QByteArray profileJson(const char* updatedAt, const char* date = "2025-05-01T10:00:00Z")
{
    return QStringLiteral(R"([{"id":"6F1C4E0A-1B2C-4D3E-8F90-0123456789AB","name":"Ana","samples":[{"id":"1F1C4E0A-1B2C-4D3E-8F90-0123456789AB","meetingID":"m1","embedding":[1,0],"seconds":25,"appName":"Zoom","date":"%1"}]%2}])")
        .arg(QString::fromLatin1(date),
             updatedAt ? QStringLiteral(R"(,"updatedAt":"%1")").arg(QString::fromLatin1(updatedAt)) : QString())
        .toUtf8();
}

} // namespace

TEST(VoiceLibrary, NoFileMeansAnEmptyLibraryAndNothingWritten)
{
    Fixture f;
    LogCapture log;
    auto library = f.open();
    EXPECT_TRUE(library->profiles().empty());
    EXPECT_TRUE(library->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(f.folder));
    EXPECT_TRUE(log.lines().isEmpty());
    library->deleteAll(); // no folder: no error
    EXPECT_TRUE(library->profiles().empty());
}

TEST(VoiceLibrary, SavesOwnerOnlyAndReadsBackWhatItWrote)
{
    Fixture f;
    auto library = f.open();
    ASSERT_EQ(enrol(*library, "Ana", "m1", 1).index(), 0u);
    // Detaching takes the speaker off the sample but leaves the sample and its meeting, so Ana is
    // stored without that key while Luis keeps his.
    library->detachSamples(QStringLiteral("m1"));
    library->flush();
    ASSERT_EQ(enrol(*library, "Luis", "m2", 2, axis(1)).index(), 0u);
    library->flush();

    EXPECT_EQ(fileMode(f.folder), 0700);
    EXPECT_EQ(fileMode(f.file), 0600);
    const QJsonArray array = QJsonDocument::fromJson(f.readFile()).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject ana = array.at(0).toObject();
    EXPECT_FALSE(ana.contains(QStringLiteral("email")));
    EXPECT_FALSE(ana[QStringLiteral("samples")].toArray().at(0).toObject().contains(QStringLiteral("speaker")));
    // The fixed clock's time, in UTC and whole seconds. The reader is just as strict: the next
    // test has a fraction refused.
    EXPECT_EQ(ana[QStringLiteral("updatedAt")].toString(), QStringLiteral("2025-05-02T12:00:00Z"));
    // QUuid prints lower case by itself, so the library has to raise the letters when it writes.
    EXPECT_EQ(ana[QStringLiteral("id")].toString(), ana[QStringLiteral("id")].toString().toUpper());
    EXPECT_FALSE(f.readFile().contains('\n'));

    auto reread = f.open();
    EXPECT_EQ(reread->profiles(), library->profiles());
    EXPECT_FALSE(reread->profiles()[0].email.has_value());
    EXPECT_FALSE(reread->profiles()[0].samples[0].speaker.has_value());
}

TEST(VoiceLibrary, AnUndecodableFileIsSetAsideAndANewOneStarts)
{
    struct Case { const char* name; QByteArray bytes; };
    const std::vector<Case> cases{
        {"missing updatedAt", profileJson(nullptr)},
        {"fraction of a second", profileJson("2025-05-01T10:00:00.5Z")},
        {"date without zone", profileJson("2025-05-01T10:00:00")},
        {"sample date as a day", profileJson("2025-05-01T10:00:00Z", "2025-05-01")},
        {"not JSON", QByteArray("[{")},
        // Infinity as a float, which no later save would take.
        {"embedding beyond a float", profileJson("2025-05-01T10:00:00Z").replace("[1,0]", "[1e39,0]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.writeFile(c.bytes);
        LogCapture log;
        auto library = f.open();
        EXPECT_TRUE(library->profiles().empty());
        // The name carries the clock's time in seconds, here 1746187200, so the test can work it
        // out before looking.
        const QString aside = f.folder + QStringLiteral("/voices.unreadable-%1.json").arg(now.toSecsSinceEpoch());
        EXPECT_FALSE(QFileInfo::exists(f.file));
        ASSERT_TRUE(QFileInfo::exists(aside));
        EXPECT_EQ(fileMode(aside), 0600);
        EXPECT_EQ(log.count(QStringLiteral("Kavu: no se pudieron leer las voces guardadas: ")), 1);

        ASSERT_EQ(enrol(*library, "Eva", "m9", 1).index(), 0u);
        library->flush();
        const auto reread = f.open();
        ASSERT_EQ(reread->profiles().size(), 1u);
        EXPECT_EQ(reread->profiles()[0].name, u"Eva");
        library->deleteAll();
        EXPECT_FALSE(QFileInfo::exists(aside));
    }

    // An offset is accepted where a missing zone is not: 12:00 at +02:00 is read as 10:00 UTC.
    Fixture offset;
    offset.writeFile(profileJson("2025-05-01T12:00:00+02:00"));
    auto library = offset.open();
    ASSERT_EQ(library->profiles().size(), 1u);
    EXPECT_EQ(library->profiles()[0].updatedAt, QDateTime(QDate(2025, 5, 1), QTime(10, 0), QTimeZone::UTC));
}

TEST(VoiceLibrary, AFileThatCouldNotBeSetAsideIsNeverOverwritten)
{
    // The set-aside name is taken, so the move fails.
    Fixture f;
    const QByteArray damaged = profileJson(nullptr);
    f.writeFile(damaged);
    // The clock does not move between here and the opening, so this is exactly the name the
    // library will try.
    QFile taken(f.folder + QStringLiteral("/voices.unreadable-%1.json").arg(now.toSecsSinceEpoch()));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    LogCapture log;
    auto library = f.open();
    EXPECT_TRUE(library->profiles().empty());
    ASSERT_EQ(enrol(*library, "Eva", "m9", 1).index(), 0u);
    EXPECT_EQ(library->profiles().size(), 1u);
    library->deleteProfile(library->profiles()[0].id); // an empty library would remove the file
    library->flush();
    EXPECT_EQ(f.readFile(), damaged);
    // One line for the enrolment and one for the deletion: both changed memory and neither could
    // be saved.
    EXPECT_EQ(log.count(QStringLiteral("Kavu: no se pudieron guardar las voces: ")), 2);

    // A library "file" that cannot be read at all stays too.
    Fixture g;
    ASSERT_TRUE(QDir().mkpath(g.file));
    auto blocked = g.open();
    ASSERT_EQ(enrol(*blocked, "Eva", "m9", 1).index(), 0u);
    blocked->deleteProfile(blocked->profiles()[0].id);
    blocked->flush();
    EXPECT_TRUE(QFileInfo(g.file).isDir());

    // Forgetting everyone is the user's explicit choice: then it goes.
    library->deleteAll();
    EXPECT_FALSE(QFileInfo::exists(f.folder));
    // deleteAll also lifts the ban on writing, so the next enrolment makes folder and file afresh.
    ASSERT_EQ(enrol(*library, "Eva", "m9", 1).index(), 0u);
    library->flush();
    EXPECT_TRUE(QFileInfo::exists(f.file));
}

TEST(VoiceLibrary, VoiceFilesThatAreNoRegularFilesReadAsNoneAndStay)
{
    // A device never ends and a FIFO waits for a writer: either would hold
    // the start, or the meeting being read, for good.
    for (const auto kind : {test::SpecialFile::deviceLink, test::SpecialFile::fifo}) {
        SCOPED_TRACE(test::nameOf(kind));
        Fixture f;
        ASSERT_TRUE(QDir().mkpath(f.folder));
        ASSERT_TRUE(test::makeSpecialFile(kind, f.file));
        const QString meeting = f.dir.filePath(QStringLiteral("meeting"));
        ASSERT_TRUE(QDir().mkpath(meeting));
        const QString meetingFile = meeting + QStringLiteral("/voices.json");
        ASSERT_TRUE(test::makeSpecialFile(kind, meetingFile));

        LogCapture log;
        // Used for the FIFO alone. It stays empty for the device link, where the two checks on it
        // hold by themselves and a read without end would show as a test that hangs.
        std::optional<test::FifoWatch> watch;
        // The watch has to stand before the library opens the path, since a blocked open would
        // keep this thread from starting it.
        if (kind == test::SpecialFile::fifo)
            watch.emplace(f.file);
        auto library = f.open();
        EXPECT_FALSE(watch && watch->stop()) << "the load waited at the FIFO";
        EXPECT_TRUE(library->profiles().empty());
        if (kind == test::SpecialFile::fifo)
            watch.emplace(meetingFile);
        EXPECT_TRUE(library->meetingVoices(meeting).empty());
        EXPECT_FALSE(watch && watch->stop()) << "the read waited at the FIFO";

        // Never written over.
        ASSERT_EQ(enrol(*library, "Eva", "m9", 1).index(), 0u);
        library->flush();
        EXPECT_GE(log.count(QStringLiteral("Kavu: no se pudieron guardar las voces: ")), 1);
        // The special file itself must still be there: a save that renamed a new file over the
        // path would have replaced it.
        EXPECT_TRUE(test::isStill(kind, f.file));
        EXPECT_TRUE(test::isStill(kind, meetingFile));
    }
}

TEST(VoiceLibrary, FailedSavesKeepMemoryAndTheOldFile)
{
    Fixture f;
    auto library = f.open();
    ASSERT_EQ(enrol(*library, "Ana", "m1", 1).index(), 0u);
    library->flush();
    const QByteArray before = f.readFile();

    LogCapture log;
    std::vector<float> bad = axis(0);
    // JSON has no NaN. The enrolment still counts in memory, but the save is given up as a whole,
    // so Ana's old file stays instead of being cut short or losing a number.
    bad[3] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(enrol(*library, "Luis", "m2", 1, bad).index(), 0u);
    library->flush();
    EXPECT_EQ(library->profiles().size(), 2u);
    EXPECT_EQ(f.readFile(), before);
    EXPECT_EQ(log.count(QStringLiteral("Kavu: no se pudieron guardar las voces: ")), 1);

    Fixture g;
    QDir().mkpath(g.dir.filePath(QStringLiteral("data")));
    QFile blocker(g.folder); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto noFolder = g.open();
    ASSERT_EQ(enrol(*noFolder, "Ana", "m1", 1).index(), 0u);
    EXPECT_EQ(noFolder->profiles().size(), 1u);
    // The capture spans both fixtures, hence 2. No flush comes first, so the failure has to be
    // logged by the time enrol returns.
    EXPECT_EQ(log.count(QStringLiteral("Kavu: no se pudieron guardar las voces: ")), 2);
}

TEST(VoiceLibrary, RemovingAndDetachingSamples)
{
    Fixture f;
    auto library = f.open();
    // Ana gets a sample from each of two meetings and Luis one from m1. The steps below build on
    // what the earlier ones left, so their order matters.
    enrol(*library, "Ana", "m1", 1);
    enrol(*library, "Ana", "m2", 1);
    enrol(*library, "Luis", "m1", 2, axis(1));
    ASSERT_EQ(library->profiles().size(), 2u);
    EXPECT_TRUE(library->hasSample(QStringLiteral("m1"), Speaker::person(2)));
    EXPECT_FALSE(library->hasSample(QStringLiteral("m1"), Speaker::person(3)));

    // Without saving: memory only.
    library->flush();
    // Deleting the file by hand is the probe used throughout this test: after a flush it is back
    // only if the library wrote.
    QFile::remove(f.file);
    library->removeSample(QStringLiteral("m1"), Speaker::person(1), false);
    library->flush();
    EXPECT_EQ(library->profiles()[0].samples.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(f.file));
    // Nothing to remove: nothing written.
    library->removeSample(QStringLiteral("m1"), Speaker::person(1), true);
    library->flush();
    EXPECT_FALSE(QFileInfo::exists(f.file));

    // Detaching saves every time the meeting has samples, even already detached ones.
    library->detachSamples(QStringLiteral("m1"));
    library->flush();
    EXPECT_TRUE(QFileInfo::exists(f.file));
    EXPECT_FALSE(library->hasSample(QStringLiteral("m1"), Speaker::person(2)));
    QFile::remove(f.file);
    library->detachSamples(QStringLiteral("m1"));
    library->flush();
    EXPECT_TRUE(QFileInfo::exists(f.file));
    QFile::remove(f.file);
    library->detachSamples(QStringLiteral("m7"));
    library->flush();
    EXPECT_FALSE(QFileInfo::exists(f.file));
    // A detached sample is never removed by speaker.
    library->removeSample(QStringLiteral("m1"), Speaker::person(2), true);
    library->flush();
    EXPECT_EQ(library->profiles().size(), 2u);

    // Removing a meeting's samples drops a profile left without any.
    library->removeSamples(QStringLiteral("m7"));
    library->flush();
    EXPECT_FALSE(QFileInfo::exists(f.file));
    // Here the meeting alone decides, so Luis's detached sample goes as well and his profile with
    // it. Ana's remaining sample is from m2.
    library->removeSamples(QStringLiteral("m1"));
    library->flush();
    ASSERT_EQ(library->profiles().size(), 1u);
    EXPECT_EQ(library->profiles()[0].name, u"Ana");
    EXPECT_TRUE(QFileInfo::exists(f.file));

    // Deleting an unknown id still writes; deleting the last profile removes the file.
    QFile::remove(f.file);
    library->deleteProfile(QUuid::createUuid());
    library->flush();
    EXPECT_TRUE(QFileInfo::exists(f.file));
    library->deleteProfile(library->profiles()[0].id);
    library->flush();
    EXPECT_TRUE(library->profiles().empty());
    EXPECT_FALSE(QFileInfo::exists(f.file));
}

// The file is written off the interface thread: a voice deleted while the
// write that holds it is still on its way never comes back from that write.
TEST(VoiceLibrary, AVoiceDeletedWhileItsWriteIsOnItsWayStaysDeleted)
{
    Fixture f;
    auto library = f.open();
    // No flush stands between enrolment and deletion, so the delete meets the write at whatever
    // point it has reached. Twenty rounds give that timing a chance to vary.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(enrol(*library, "Ana", "m1", 1).index(), 0u);
        library->deleteProfile(library->profiles()[0].id);
        library->flush();
        EXPECT_FALSE(QFileInfo::exists(f.file)) << "round " << round;

        ASSERT_EQ(enrol(*library, "Ana", "m1", 1).index(), 0u);
        library->deleteAll();
        library->flush();
        EXPECT_FALSE(QFileInfo::exists(f.folder)) << "round " << round;
    }
    EXPECT_FALSE(library->hasUnsavedChanges());
}

TEST(VoiceLibrary, TheSwitchIsStoredOnEveryWrite)
{
    Fixture f;
    auto library = f.open();
    QSignalSpy spy(library.get(), &VoiceLibrary::aboutToChange);
    // The library is already on, so setting it again changes nothing for the user; with the key
    // taken out, its return shows that the write happened anyway.
    f.settings.remove(QStringLiteral("rememberVoices"));
    library->setEnabled(true);
    EXPECT_EQ(f.settings.boolValue(QStringLiteral("rememberVoices")), true);
    EXPECT_EQ(spy.count(), 1);

    f.settings.remove(QStringLiteral("rememberVoices"));
    // A library opened with persists off reports itself disabled, and switching it on leaves the
    // settings alone. The key was taken out just before so that a write would show.
    auto quiet = f.open(false);
    EXPECT_FALSE(quiet->isEnabled());
    quiet->setEnabled(true);
    EXPECT_FALSE(f.settings.contains(QStringLiteral("rememberVoices")));
}

TEST(VoiceLibrary, MeetingVoicesFile)
{
    Fixture f;
    auto library = f.open();
    const QString meeting = f.dir.filePath(QStringLiteral("meeting"));
    ASSERT_TRUE(QDir().mkpath(meeting));
    const QString file = meeting + QStringLiteral("/voices.json");
    library->saveMeetingVoices({}, meeting); // nothing there: nothing happens
    library->flush();
    EXPECT_FALSE(QFileInfo::exists(file));

    // Read back at once, before the write landed, and from the file after.
    const std::vector<SpeakerVoice> three{{1, {0.6f, 0.8f}, 40, 30}, {2, {1, 0}, 20, 12.5}, {3, {0, 1}, 5, 0}};
    // Until the write lands, the answer comes from what was handed over. The floats survive the
    // file exactly, so the same comparison holds after the flush.
    library->saveMeetingVoices(three, meeting);
    EXPECT_EQ(library->meetingVoices(meeting), three);
    EXPECT_TRUE(library->meetingVoicesOnTheirWay());
    library->flush();
    EXPECT_FALSE(library->meetingVoicesOnTheirWay());
    EXPECT_EQ(library->meetingVoices(meeting), three);
    EXPECT_EQ(fileMode(file), 0600);
    QFile f2(file);
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    const QJsonArray array = QJsonDocument::fromJson(f2.readAll()).array();
    f2.close();
    ASSERT_EQ(array.size(), 3);
    EXPECT_EQ(array.at(1).toObject().keys(),
              (QStringList{"embedding", "soloSeconds", "speaker", "speechSeconds"}));
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(SpeakerVoice::fromJson(array.at(i)).value(), three[static_cast<size_t>(i)]);
    // Another library, as after a restart, reads the same prints.
    EXPECT_EQ(Fixture().open()->meetingVoices(meeting), three);

    // A print JSON cannot hold leaves none; an empty list removes the file,
    // also after a write still on its way.
    library->saveMeetingVoices({{1, {std::numeric_limits<float>::infinity()}, 1, 1}}, meeting);
    EXPECT_TRUE(library->meetingVoices(meeting).empty());
    library->flush();
    EXPECT_FALSE(QFileInfo::exists(file));
    library->saveMeetingVoices(three, meeting);
    library->saveMeetingVoices({}, meeting);
    // The empty list takes the place of the waiting prints, so nothing is pending even before the
    // flush.
    EXPECT_FALSE(library->meetingVoicesOnTheirWay());
    library->flush();
    EXPECT_FALSE(QFileInfo::exists(file));

    // A damaged file is no prints at all.
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(R"([{"speaker":1}])");
    damaged.close();
    EXPECT_TRUE(library->meetingVoices(meeting).empty());

    // A folder that is gone is not made again: the write fails, and what
    // was handed over is not taken for what the folder holds.
    const QString gone = f.dir.filePath(QStringLiteral("gone"));
    library->saveMeetingVoices(three, gone);
    library->flush();
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(library->meetingVoices(gone).empty());
    EXPECT_FALSE(library->hasUnsavedChanges()) << "a meeting's prints are not the library's";
}

TEST(VoiceLibrary, AFailedWriteIsRetriedOnTouchOnATimerAndBeforeQuit)
{
    Fixture f;
    QDir().mkpath(f.dir.filePath(QStringLiteral("data")));
    auto library = f.open();
    // The folder swapped for a file makes every write fail until it is back.
    QDir().mkpath(f.folder);
    // Makes one enrolment that cannot be saved, and a retry that fails too. The folder comes back
    // when blocked goes out of scope, so on return the change is still pending but the way is
    // clear. The name doubles as the meeting, so a new name adds a sample and replaces none.
    const auto failOnce = [&](const char* name) {
        test::BlockedFolder blocked(f.folder);
        ASSERT_TRUE(blocked.ok());
        ASSERT_EQ(enrol(*library, name, name, 1).index(), 0u);
        EXPECT_TRUE(library->hasUnsavedChanges());
        EXPECT_TRUE(library->retryTimer().isActive());
        library->retryFailedSave();
        EXPECT_TRUE(library->hasUnsavedChanges());
    };
    // Reads through a fresh library, so it lists what the file holds and not what this library
    // remembers.
    const auto savedNames = [&] {
        QStringList names;
        for (const auto& p : f.open()->profiles())
            names.append(p.name);
        return names;
    };

    // Touched: a call that changes nothing still writes what is pending.
    failOnce("Ana");
    library->removeSamples(QStringLiteral("ninguna"));
    library->flush();
    EXPECT_FALSE(library->hasUnsavedChanges());
    EXPECT_FALSE(library->retryTimer().isActive());
    EXPECT_EQ(savedNames(), QStringList({"Ana"}));

    failOnce("Luis");
    EXPECT_EQ(library->retryTimer().interval(), std::chrono::milliseconds(VoiceLibrary::kRetryInterval).count());
    // Sends the timer's signal by name instead of waiting for the interval. The const_cast is
    // needed because the library hands its timer out as const.
    EXPECT_TRUE(QMetaObject::invokeMethod(const_cast<QTimer*>(&library->retryTimer()), "timeout"));
    library->flush();
    EXPECT_FALSE(library->hasUnsavedChanges());
    EXPECT_EQ(savedNames().size(), 2);

    failOnce("Eva");
    // quit does nothing before the event loop runs, so it is queued for the loop's first turn.
    // Leaving exec sends aboutToQuit, the last chance to save what is pending.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    library->flush();
    EXPECT_FALSE(library->hasUnsavedChanges());
    EXPECT_EQ(savedNames().size(), 3);
}
