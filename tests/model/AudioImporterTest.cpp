/*
 * Drives audio imports against a real store on disk, using clips that sox generates on the spot. A
 * test makes a file in the fixture's directory, passes it to run, which builds a new importer and
 * blocks until its coroutine ends, and then compares the outcome with the saved meeting, the
 * queued ids and the telemetry. The store, queue and telemetry are shared by the imports of one
 * test, so a later import sees what an earlier one left. The sox program must be on the PATH:
 * without it the tests fail, they are not skipped.
 */
#include "model/AudioImporter.h"

#include "StoreFixture.h"
#include "foundation/AppLanguage.h"

#include <QProcess>

#include <qcorotask.h>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

class AudioImporterTest : public StoreFixture {
protected:
    // Spanish is set explicitly because the tests compare whole messages, not just whether there
    // was one.
    void SetUp() override
    {
        StoreFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
        load();
    }

    // Runs sox to make a fixture.
    QString sox(const QString& name, const QStringList& effect, int rate = 8000)
    {
        const QString path = dir.filePath(name);
        QProcess process;
        // With -n sox has no input file, so the sound comes from the effect alone: "trim 0 10801"
        // cuts that many seconds out of endless silence. The rate and channel options stand before
        // the output path and so describe the output, whose format follows from the extension.
        process.start(QStringLiteral("sox"), QStringList{QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                                                         QStringLiteral("-c"), QStringLiteral("1"), path}
                                                 + effect);
        // A sox that could not start also makes this wait return false. The checks are EXPECT
        // because ASSERT returns without a value, which does not compile in a function that
        // returns a QString.
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return path;
    }
    // The length is the only thing that varies the sound. Two tones of equal length could count as
    // the same audio, so a test that imports several should give each its own.
    QString tone(const QString& name, double seconds)
    {
        return sox(name, {QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")});
    }

    // The importer is a local that outlives its coroutine only because waitFor runs the event loop
    // until the import is done. With the default empty converter the importer does its own
    // conversion.
    AudioImporter::Outcome run(const QString& path, AudioImporter::Converter converter = {})
    {
        AudioImporter importer(*store, telemetry, [this](const QString& id) { queued << id; }, clock,
                               std::move(converter));
        return QCoro::waitFor(importer.importAudio(path));
    }

    // Ids in the order the importer handed them over. They add up over the runs of one test and
    // start empty in the next, since gtest builds a new fixture object for each.
    QStringList queued;
};

} // namespace

TEST_F(AudioImporterTest, RefusedFilesGiveTheirMessageAndCreateNothing)
{
    // The extension promises audio and the content is no such thing, so the refusal has to come
    // from reading the file. Closing it puts the bytes on disk before the import opens it.
    QFile junk(dir.filePath(QStringLiteral("notas.mp3")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    struct Case {
        QString path;
        QString message;
    };
    // The limit is 3 × 3600 = 10800 seconds, so 10801 is the shortest whole-second length that is
    // too long. A missing file gets the same message as an unreadable one.
    const std::vector<Case> cases = {
        {tone(QStringLiteral("corto.wav"), 1.0), QStringLiteral("Ese audio está vacío o dura muy poco.")},
        {sox(QStringLiteral("largo.flac"), {QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("10801")}, 1000),
         QStringLiteral("Ese audio dura más de 3 horas. Kavu importa grabaciones de reuniones de hasta 3 horas.")},
        {junk.fileName(), QStringLiteral("Kavu no pudo leer ese archivo. Prueba con un audio m4a, mp3, wav o aiff.")},
        {dir.filePath(QStringLiteral("falta.wav")),
         QStringLiteral("Kavu no pudo leer ese archivo. Prueba con un audio m4a, mp3, wav o aiff.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.path), (AudioImporter::Outcome{std::nullopt, c.message})) << c.path.toStdString();
    // Looked at once after all the refusals, so a trace left by any of them shows up here.
    EXPECT_TRUE(store->meetings().empty()) << store->saveError().value_or(QString()).toStdString();
    EXPECT_TRUE(queued.isEmpty());
    EXPECT_TRUE(telemetry.events.empty());
}

TEST_F(AudioImporterTest, ExactlyThreeHoursIsAccepted)
{
    // A silent low-rate FLAC stays small; the conversion of three hours is
    // not what is checked here, so a stand-in writes a short track.
    const QString path = sox(QStringLiteral("tres horas.flac"), {QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("10800")}, 1000);
    // The four bytes hold no duration, so the 10800 seconds expected below can only come from the
    // source file, not from the converted track.
    const auto outcome = run(path, [](const QString&, const QString& track) {
        QFile file(track);
        return file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4;
    });
    ASSERT_TRUE(outcome.meetingID) << outcome.message.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.message, std::nullopt);
    const auto meeting = store->meeting(*outcome.meetingID);
    ASSERT_TRUE(meeting && meeting->endedAt);
    EXPECT_EQ(meeting->startedAt.secsTo(*meeting->endedAt), 10800);
    EXPECT_EQ(queued, QStringList{*outcome.meetingID});
    ASSERT_EQ(telemetry.events.size(), 1u);
    // 10800 / 60 = 180. Telemetry properties are text, so the number is compared as a string.
    EXPECT_EQ(telemetry.events[0].properties.at(QStringLiteral("minutes")), QStringLiteral("180"));
}

TEST_F(AudioImporterTest, StartAndEndComeFromTheFileTime)
{
    struct Case {
        const char* name;
        QDateTime written;
        QDateTime end; // what the meeting should end at
        int seconds;   // different lengths, so no file repeats another
    };
    // For "ayer.wav" the file time is taken as the end of the recording: it ends a day ago and
    // starts 30 seconds before that.
    const std::vector<Case> cases = {
        {"ayer.wav", clock.now().addDays(-1), clock.now().addDays(-1), 30},
        // A file time ahead of the clock is no estimate: the import ends now.
        {"futuro.wav", clock.now().addDays(2), clock.now(), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tone(QString::fromLatin1(c.name), c.seconds);
        QFile file(path);
        // Setting a file time needs an open file. ReadWrite keeps the audio, where WriteOnly alone
        // would truncate it, and sox has already finished, so no later write moves the time again.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(c.written, QFileDevice::FileModificationTime));
        file.close();
        const auto outcome = run(path);
        ASSERT_TRUE(outcome.meetingID);
        EXPECT_EQ(outcome.message, std::nullopt);
        const auto meeting = store->meeting(*outcome.meetingID);
        ASSERT_TRUE(meeting && meeting->endedAt);
        EXPECT_EQ(*meeting->endedAt, c.end);
        // The start is worked back from the end by the length of the audio. For "futuro.wav" that
        // is 40 seconds before the clock's now.
        EXPECT_EQ(meeting->startedAt, c.end.addSecs(-c.seconds));
    }
}

TEST_F(AudioImporterTest, AnImportBecomesAQueuedMeetingWithItsSystemTrack)
{
    const QString path = tone(QStringLiteral("Reunión de ventas.wav"), 125);
    const auto outcome = run(path);
    ASSERT_TRUE(outcome.meetingID);
    EXPECT_EQ(outcome.message, std::nullopt);
    EXPECT_EQ(queued, QStringList{*outcome.meetingID});

    const auto meeting = store->meeting(*outcome.meetingID);
    ASSERT_TRUE(meeting);
    // The title is the file name without its extension, accents and spaces included.
    EXPECT_EQ(meeting->title, QStringLiteral("Reunión de ventas"));
    EXPECT_EQ(meeting->appName, QStringLiteral("Audio importado"));
    EXPECT_EQ(meeting->status, MeetingStatus::transcribing);
    EXPECT_EQ(meeting->statusDetail, QStringLiteral("Preparando el audio…"));
    // The moment of the import is kept apart from endedAt, which follows the file time.
    EXPECT_EQ(meeting->importedAt, clock.now());
    EXPECT_EQ(meeting->importedFileHash->size(), 64);
    ASSERT_TRUE(meeting->endedAt);
    EXPECT_EQ(meeting->startedAt.secsTo(*meeting->endedAt), 125);
    const QString folder = *store->folderPath(meeting->id);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/system.wav")));
    // An import has a single track and it is stored as the system one; nothing may be passed off
    // as the microphone.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/mic.wav")));
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(telemetry.events[0].name, QStringLiteral("audio_imported"));
    // 125 seconds are 2 minutes and 5 seconds: telemetry gets whole minutes, while the meeting
    // above keeps all 125 seconds.
    EXPECT_EQ(telemetry.events[0].properties, (std::map<QString, QString>{{QStringLiteral("minutes"), QStringLiteral("2")}}));

    // The same bytes under another name are the same audio, named as shown.
    auto named = *meeting;
    // The title stays "Reunión de ventas" and only autoTitle changes, so the message expected
    // below proves that it quotes the name on display and not the file's.
    named.autoTitle = QStringLiteral("Ventas del trimestre");
    store->save(named);
    const QString copy = dir.filePath(QStringLiteral("otro nombre.wav"));
    ASSERT_TRUE(QFile::copy(path, copy));
    // Here the outcome carries both an id and a message, so a message alone does not mean that
    // there is no meeting. The id is that of the meeting already stored.
    EXPECT_EQ(run(copy), (AudioImporter::Outcome{meeting->id, QStringLiteral("Ese audio ya está en Kavu: «Ventas del trimestre».")}));
    EXPECT_EQ(store->meetings().size(), 1u);
    // Still the one entry of the first import: a repeated file is not transcribed again.
    EXPECT_EQ(queued.size(), 1);
}

TEST_F(AudioImporterTest, AFailedConversionLeavesNoMeeting)
{
    const QString trash = dir.filePath(QStringLiteral("data/Trash/files"));
    // Three seconds are enough to pass the length check that refuses one second, so the import
    // gets as far as the converter, which fails without writing anything.
    const auto outcome = run(tone(QStringLiteral("a.wav"), 3), [](const QString&, const QString&) { return false; });
    EXPECT_EQ(outcome, (AudioImporter::Outcome{std::nullopt,
                                               QStringLiteral("Kavu no pudo convertir ese audio. Prueba con otro formato (m4a, mp3, wav).")}));
    EXPECT_TRUE(store->meetings().empty()) << store->saveError().value_or(QString()).toStdString();
    EXPECT_TRUE(queued.isEmpty());
    EXPECT_TRUE(telemetry.events.empty());
    // The meeting made for it went to the Trash, not left behind.
    EXPECT_TRUE(QDir(root + QStringLiteral("/meetings")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // One folder in the Trash shows that the meeting had been created before the conversion and
    // was moved away, not erased.
    EXPECT_EQ(QDir(trash).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}
