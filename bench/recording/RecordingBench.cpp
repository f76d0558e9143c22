// Records on a private PulseAudio daemon while a tone plays into the default
// output and the microphone, with live text on a generated "tiny"-shaped
// whisper model, and prints:
//   - the start latency: the command to both tracks writing audio;
//   - the stop latency: the command to both files closed and the meeting saved;
//   - the main thread's longest stall while recording (a 5 ms timer's lateness);
//   - the memory the process holds (resident) once recording and at the end.
//   recording_bench [--while-processing] [seconds of recording, default 600]
// With --while-processing an earlier meeting is being transcribed while the
// recording runs, and live text and the transcription share the chosen model:
// a random-weight model of the released "base" shape. It also prints the
// most memory the process held (peak resident) during the recording.
#include "audio/AudioTestSupport.h"
#include "audio/PCMFileWriter.h"
#include "audio/PrivateSoundServer.h"
#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "model/Processing.h"
#include "models/WhisperModel.h"
#include "modelgen/WhisperModelWriter.h"
#include "platform/FakeLoginItem.h"
#include "platform/FakeNotifications.h"
#include "platform/FakeSleepWatcher.h"
#include "platform/PulseAudioServer.h"
#include "records/MeetingStore.h"
#include "support/GeneratedWhisperModels.h"
#include "support/Measures.h"
#include "support/RecordingTelemetry.h"
#include "transcription/WhisperLiveRecognizer.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace kavu;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure out as it is known
    QStringList args = app.arguments().mid(1);
    const bool whileProcessing = args.removeAll(QStringLiteral("--while-processing")) > 0;
    const double seconds = args.isEmpty() ? 600 : args.first().toDouble();
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
    qputenv("TMPDIR", folder.path().toUtf8());

    test::PrivateSoundServer sound;
    if (!sound.ready()) {
        std::fprintf(stderr, "the private sound server did not start\n");
        return 1;
    }
    QString modelPath = folder.filePath(QStringLiteral("ggml-tiny-random.bin"));
    if (whileProcessing) {
        // Where the transcription looks, with the voice-activity model it needs.
        modelPath = WhisperModel(WhisperModel::base).fileURL();
        if (!bench::installWhisperModels(WhisperModel::base, std::nullopt))
            return 1;
    } else if (auto written = modelgen::writeWhisperModel(modelPath.toStdString(), modelgen::WhisperModelSpec::tiny());
               !written) {
        std::fprintf(stderr, "no model: %s\n", written.error().c_str());
        return 1;
    }
    // A tone with pauses, as long as the recording, for both outputs.
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    {
        auto writer = PCMFileWriter::open(tone, std::nullopt);
        if (!writer)
            return 1;
        for (double at = 0; at < seconds + 5; at += 2) {
            (*writer)->append(test::sine(16000, 1, 16000, 440, 0.4f));
            (*writer)->append(test::sine(16000, 1, 16000, 440, 0.0f));
        }
        (*writer)->close();
    }

    Settings settings(folder.filePath(QStringLiteral("settings.json")));
    settings.setString(QStringLiteral("language"), QStringLiteral("es")); // live text begins at once
    settings.setBool(QStringLiteral("liveTranscription"), true);
    if (whileProcessing)
        settings.setString(QStringLiteral("whisperModel"), QStringLiteral("base"));
    test::RecordingTelemetry telemetry;
    FakeNotifications notifications;
    FakeLoginItem loginItem;
    FakeSleepWatcher sleep;
    PulseAudioServer pulse;
    AppModel::Environment env;
    env.settings = &settings;
    env.telemetry = &telemetry;
    env.startTelemetry = [] {};
    env.dataFolder = folder.filePath(QStringLiteral("data/Kavu"));
    env.audio = &pulse;
    env.notifications = &notifications;
    env.loginItem = &loginItem;
    env.sleep = &sleep;
    env.calendarSources.emplace();
    env.registerCredentials = false;
    env.makeLiveRecognizer = [modelPath](const QString&) { return std::make_shared<WhisperLiveRecognizer>(modelPath); };
    AppModel model(std::move(env));

    double residentProcessing = 0;
    if (whileProcessing) {
        // An earlier meeting ten times as long as the recording, still being
        // transcribed when the recording ends.
        const QString earlierTrack = folder.filePath(QStringLiteral("earlier.wav"));
        {
            auto writer = PCMFileWriter::open(earlierTrack, std::nullopt);
            if (!writer)
                return 1;
            for (double at = 0; at < seconds * 10; at += 2) {
                (*writer)->append(test::sine(16000, 1, 16000, 330, 0.4f));
                (*writer)->append(test::sine(16000, 1, 16000, 330, 0.0f));
            }
            (*writer)->close();
        }
        const auto earlier = model.store().create(QStringLiteral("Reunión anterior"));
        if (!earlier)
            return 1;
        Meeting m = *earlier;
        m.endedAt = m.startedAt.addSecs(qint64(seconds * 10));
        m.status = MeetingStatus::transcribing;
        model.store().save(m);
        const QString earlierFolder = *model.store().folderPath(m.id);
        QFile::copy(earlierTrack, earlierFolder + QStringLiteral("/mic.wav"));
        QFile::copy(earlierTrack, earlierFolder + QStringLiteral("/system.wav"));
        model.enqueue(m.id, false);
        QElapsedTimer waited;
        waited.start();
        while (!model.processing().transcription().transcriber() && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!model.processing().transcription().transcriber()) {
            std::fprintf(stderr, "the earlier meeting's transcription did not start\n");
            return 1;
        }
        residentProcessing = bench::residentMB();
    }

    auto system = sound.client(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), tone});
    auto voice = sound.client(QStringLiteral("paplay"), {QStringLiteral("--device=micfeed"), tone});

    // Start: the command until both files hold audio past their header.
    QElapsedTimer clock;
    clock.start();
    const auto id = QCoro::waitFor(model.startRecording(QStringLiteral("Grabación manual"), false));
    if (!id) {
        std::fprintf(stderr, "no recording: %s\n", qPrintable(model.lastError().value_or(QString())));
        return 1;
    }
    const QString meeting = model.store().meetingsFolder() + u'/' + *id;
    const auto writing = [&](const char* name) { return QFileInfo(meeting + u'/' + QLatin1StringView(name)).size() > 44; };
    while (!(writing("mic.wav") && writing("system.wav")) && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double startLatency = clock.nsecsElapsed() / 1e6;

    const double residentAtStart = bench::residentMB();
    // The main thread's lateness on a 5 ms timer while the recording runs.
    qint64 longestStall = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, tick.restart() - 5);
    });
    probe.start();
    // A loop of its own: quitting the application would end the recording
    // as the process's end does.
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    const double residentAtEnd = bench::residentMB();
    const double peakResident = bench::peakResidentMB();
    const bool stillProcessing = whileProcessing && model.processing().transcription().transcriber() != nullptr;
    const size_t liveLines = model.liveLines().size();

    clock.restart();
    model.stopRecording();
    const double stopLatency = clock.nsecsElapsed() / 1e6;
    const auto saved = model.store().meeting(*id);
    const bool closed = saved && saved->status == MeetingStatus::transcribing;

    std::printf("recording of %.0f s with live text (%zu live lines before the stop)\n", seconds, liveLines);
    std::printf("start latency (command to both tracks writing): %.1f ms\n", startLatency);
    std::printf("stop latency (command to both files closed and the meeting saved%s): %.1f ms\n",
                closed ? "" : ", NOT SAVED", stopLatency);
    std::printf("longest main-thread stall: %lld ms\n", static_cast<long long>(longestStall));
    std::printf("resident memory: %.1f MiB once recording, %.1f MiB at the end (%+.1f MiB)\n", residentAtStart,
                residentAtEnd, residentAtEnd - residentAtStart);
    if (whileProcessing) {
        std::printf("while an earlier meeting is transcribed (%s at the end), model \"base\" shape, random weights\n",
                    stillProcessing ? "still transcribing" : "NO LONGER TRANSCRIBING");
        std::printf("resident memory with the transcription alone: %.1f MiB; peak during the recording: %.1f MiB\n",
                    residentProcessing, peakResident);
    }
    for (auto* player : {system.get(), voice.get()}) {
        player->kill();
        player->waitForFinished();
    }
    return closed ? 0 : 1;
}
