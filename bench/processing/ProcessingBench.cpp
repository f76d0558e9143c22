// Times the processing of meetings:
//  meeting  a generated two-track call (10 minutes unless --minutes N) from
//           the queue to its stored minutes through the real parts: whisper
//           on a random-weight model of the released "base" shape with the
//           voice-activity model, the diarizer, and the summary on the tiny
//           generated local model. Prints the time of each step, read from
//           the status texts the meeting goes through, and the longest stall
//           of the main thread meanwhile.
//  library  over a generated folder of 1,000 meetings (ten series, one
//           project, audio in every folder), one call each of the retention
//           selection, series history, project pending lines and a brief.
//   processing_bench [meeting|library] [--minutes N] [--vad PATH]
// Without --vad the real voice-activity model of the test assets is used. On
// a busy machine set OMP_WAIT_POLICY=passive (see transcribe_recorded).
#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "foundation/TelemetrySink.h"
#include "model/Processing.h"
#include "modelgen/LlamaModelWriter.h"
#include "models/LocalLLMModel.h"
#include "models/WhisperModel.h"
#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/TaskStore.h"
#include "support/GeneratedMeetings.h"
#include "support/GeneratedRecording.h"
#include "support/GeneratedWhisperModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace kavu;

namespace {

// The longest gap between ticks of a 5 ms timer on the main thread, beyond
// the 5 ms themselves.
class StallWatch {
public:
    // The timer ticks only when the main thread returns to its event loop, so a late tick shows
    // how long that thread was held up. The lambda keeps `this`, so the watch must stay at one
    // address; its QTimer member already rules out copying.
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // A tick 40 ms after the last one counts as a stall of 35 ms. A tick that comes early
            // gives a negative number, which max drops.
            m_longest = std::max(m_longest, now - m_last - 5'000'000);
            m_last = now;
        });
    }
    // Clears the last reading, so one watch can be used again. The first gap is measured from
    // here, so work done before the event loop first runs counts as a stall too.
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start(5);
    }
    // Gives milliseconds from a longest gap kept in nanoseconds; 0 when no tick was late.
    double stop()
    {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Nanoseconds on m_clock at the latest tick, or 0 for the moment of start().
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Builds the whole chain on the main thread, queues one meeting and waits in an event loop until
// the queue drains. Returns the exit code for main, which must have made the QCoreApplication and
// set XDG_DATA_HOME first. The status texts collected on the way become the table of steps.
int benchMeeting(double minutes, std::optional<QString> vadSource)
{
    // The argument is replaced by what was installed, so the report further down names the
    // voice-activity model really used, also when no --vad was given. Empty means the models could
    // not be put in place.
    vadSource = bench::installWhisperModels(WhisperModel(WhisperModel::base), vadSource);
    if (!vadSource)
        return 1;
    // The data folder starts empty, so the folder for the model file has to be made before the
    // writer opens it.
    QDir().mkpath(QFileInfo(LocalLLMModel::fileURL()).path());
    if (auto written = modelgen::writeLlamaModel(LocalLLMModel::fileURL().toStdString(), modelgen::LlamaModelSpec::tiny());
        !written) {
        std::fprintf(stderr, "local model: %s\n", written.error().c_str());
        return 1;
    }

    // Declared before the settings that live in it, so it is destroyed, and its files removed,
    // after them.
    QTemporaryDir scratch;
    std::fprintf(stderr, "speaking %.0f minutes of call…\n", minutes);
    const auto recording = bench::makeRecording(scratch.path(), minutes * 60);
    if (!recording) {
        std::fprintf(stderr, "espeak-ng or sox failed\n");
        return 1;
    }

    const Clock& clock = Clock::system();
    NullTelemetrySink telemetry;
    Settings settings(scratch.filePath(QStringLiteral("settings.json")));
    MeetingStore store(MeetingStore::rootURL(), clock);
    TaskStore tasks(telemetry, MeetingStore::rootURL(), settings, clock);
    ProjectStore projects(telemetry, MeetingStore::rootURL() + QStringLiteral("/projects.json"), clock);
    const auto created = store.create(QStringLiteral("Zoom"));
    if (!created) {
        std::fprintf(stderr, "could not make the meeting\n");
        return 1;
    }
    const QString id = created->id;
    // The tracks hold 16,000 samples a second: 9,600,000 samples make 600 s. The length comes from
    // the recording made, not from the minutes asked for.
    const double length = double(recording->mic.size()) / 16000;
    {
        Meeting m = *store.meeting(id);
        // The start is set back by the recording's length, so the meeting's span matches its audio
        // as if the call had just ended.
        m.startedAt = clock.now().addMSecs(-qint64(length * 1000));
        m.endedAt = clock.now();
        m.status = MeetingStatus::transcribing;
        store.save(m);
        // Both tracks must be in the meeting's folder before the meeting is queued below.
        const QString folder = *store.folderPath(id);
        if (!speech::writeWav(folder + QStringLiteral("/mic.wav"), recording->mic)
            || !speech::writeWav(folder + QStringLiteral("/system.wav"), recording->system)) {
            std::fprintf(stderr, "could not write the tracks\n");
            return 1;
        }
    }

    Processing::Hooks hooks;
    hooks.preferences = [] {
        Processing::Preferences p;
        p.modelName = QStringLiteral("base");
        p.language = QStringLiteral("en");
        p.userName = QStringLiteral("Ana");
        // With the local engine chosen here and both route checks below answering no, the summary
        // is left to the small generated model and needs no network.
        p.engine = SummaryEngine::local;
        return p;
    };
    Processing::Parts parts;
    parts.summary.hasCloudRoute = [] { return false; };
    parts.cloud.hasRoute = [] { return false; };
    Processing processing(store, tasks, projects, settings, telemetry, hooks, parts, clock);

    // Each new status text starts a step.
    struct Step {
        QString text;
        // Seconds since `elapsed` was started, just before the meeting is queued.
        double at;
    };
    std::vector<Step> steps;
    QElapsedTimer elapsed;
    QObject::connect(&store, &MeetingStore::meetingsChanged, [&] {
        const auto m = store.meeting(id);
        if (!m)
            return;
        // A meeting without a detail text is shown by its raw status in brackets, so those
        // stretches get a line in the table as well.
        const QString text = m->statusDetail.value_or(QStringLiteral("(%1)").arg(rawValue(m->status)));
        // The signal also comes for changes that leave the text alone, and these must not split a
        // step. Only the latest text is compared, so one that returns after another opens a new
        // step.
        if (steps.empty() || steps.back().text != text) {
            steps.push_back({text, double(elapsed.nsecsElapsed()) / 1e9});
            // Shown as it happens, for a run that is stopped early.
            std::fprintf(stderr, "  at %7.2f s: %s\n", steps.back().at, qPrintable(text));
        }
    });

    StallWatch stalls;
    QEventLoop loop;
    QObject::connect(&processing.queue(), &ProcessingQueue::drained, &loop, &QEventLoop::quit);
    std::fprintf(stderr, "processing…\n");
    elapsed.start();
    // Started before enqueue, so that work enqueue does on this thread is part of the stall
    // measured.
    stalls.start();
    processing.enqueue(id, false);
    // Blocks until the queue reports it has drained. The stall timer depends on this loop too:
    // without it no tick would arrive.
    loop.exec();
    // Read before anything is printed or looked up, as it also closes the last step.
    const double total = double(elapsed.nsecsElapsed()) / 1e9;
    const double stall = stalls.stop();

    const Meeting done = *store.meeting(id);
    std::printf("recording: two tracks of %.0f s, speech %.0f s on mic.wav and %.0f s on system.wav\n", length,
                recording->micSpeech, recording->systemSpeech);
    std::printf("models: whisper random weights, \"base\" shape, VAD %s; local model tiny random weights\n",
                qPrintable(QFileInfo(*vadSource).fileName()));
    for (size_t i = 0; i < steps.size(); ++i) {
        // A step lasts until the next one starts, and the last until the total. Steps at 0.1 s and
        // 2.5 s with a total of 10 s print as 2.4 s and 7.5 s; the 0.1 s before the first text is
        // in no line.
        const double end = i + 1 < steps.size() ? steps[i + 1].at : total;
        std::printf("  %7.2f s  %s\n", end - steps[i].at, qPrintable(steps[i].text));
    }
    std::printf("total %.2f s; status %s%s; %zu transcript segments; minutes %s\n", total,
                qPrintable(rawValue(done.status)),
                done.statusDetail ? qPrintable(QStringLiteral(" (") + *done.statusDetail + u')') : "",
                done.transcript.size(), done.summary ? "stored" : "none");
    std::printf("longest main-thread stall: %.1f ms\n", stall);
    return 0;
}

// Milliseconds for a single call, with no warm-up and no best of several. The call hands its
// result out through its captures.
template <typename Call>
double timed(Call call)
{
    QElapsedTimer t;
    t.start();
    call();
    return double(t.nsecsElapsed()) / 1e6;
}

// Writes the folder first and opens the stores on it afterwards, so that loading can be timed
// apart from the four calls. Returns the exit code for main.
int benchLibrary()
{
    const QString root = MeetingStore::rootURL();
    // A fixed seed gives the generator the same random sequence on every run, which keeps runs
    // comparable.
    std::mt19937 rng(42);
    const int count = 1000;
    std::fprintf(stderr, "writing %d meetings…\n", count);
    for (int i = 0; i < count; ++i) {
        Meeting m = bench::generate(i, 1000, rng);
        // Ten titles in rotation: meetings 0, 10, 20 and so on share "Seguimiento 0", so each
        // series has 100 meetings.
        m.customTitle = QStringLiteral("Seguimiento %1").arg(i % 10);
        if (bench::writeMeeting(root, m) < 0)
            return 1;
        const QString folder = root + QStringLiteral("/meetings/") + m.id;
        for (const char* track : {"mic.wav", "system.wav"}) {
            // Four bytes are enough for a track that exists and is not empty; nothing here decodes
            // the audio.
            QFile audio(folder + u'/' + QString::fromLatin1(track));
            if (!audio.open(QIODevice::WriteOnly) || audio.write("RIFF") != 4)
                return 1;
        }
    }

    const Clock& clock = Clock::system();
    NullTelemetrySink telemetry;
    QTemporaryDir scratch;
    Settings settings(scratch.filePath(QStringLiteral("settings.json")));
    // Retention has run before, long ago: every old meeting is due.
    settings.setString(AudioRetention::sinceKey(), QStringLiteral("2020-01-01T00:00:00Z"));
    // The time covers opening all three stores and registering the project name, not the meeting
    // files alone.
    QElapsedTimer loading;
    loading.start();
    MeetingStore store(root, clock);
    TaskStore tasks(telemetry, root, settings, clock);
    ProjectStore projects(telemetry, root + QStringLiteral("/projects.json"), clock);
    projects.registerName(QStringLiteral("ventas"));
    std::printf("folder: %zu meetings of 1,000 segments loaded in %.0f ms\n", store.meetings().size(),
                double(loading.nsecsElapsed()) / 1e6);

    AudioRetention retention(store, settings, clock, [] { return std::nullopt; });
    SeriesContext context(store, tasks, projects);
    const Meeting latest = *std::ranges::max_element(store.meetings(), {}, &Meeting::startedAt);
    // Both dereferences rely on the loop above: every meeting was given a title, and that title
    // must yield a series key.
    const QString key = *MeetingSeries::seriesKey(*latest.customTitle);

    // Kept outside the timed calls so that the sizes can be printed beside the times, showing that
    // each call had real work to do.
    size_t losing = 0;
    qsizetype history = 0;
    qsizetype pending = 0;
    std::optional<MeetingBrief> brief;
    const double losingMs = timed([&] { losing = retention.meetingsLosingAudio(7).size(); });
    const double historyMs = timed([&] { history = context.seriesHistory(latest).size(); });
    const double pendingMs = timed([&] { pending = context.projectPending(latest, QStringLiteral("Ana")).size(); });
    const double briefMs = timed([&] { brief = context.brief(key, clock.now(), QStringLiteral("Ana")); });
    std::printf("meetingsLosingAudio(7): %.2f ms (%zu meetings)\n", losingMs, losing);
    std::printf("seriesHistory: %.2f ms (%lld characters)\n", historyMs, static_cast<long long>(history));
    std::printf("projectPending: %.2f ms (%lld characters)\n", pendingMs, static_cast<long long>(pending));
    // No brief at all prints as 0 open to-dos, the same as a brief with none.
    std::printf("brief(forSeriesKey:before:): %.2f ms (%zu open to-dos)\n", briefMs, brief ? brief->open.size() : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool meeting = true;
    bool library = true;
    double minutes = 10;
    std::optional<QString> vad;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "meeting") == 0) {
            // Naming one part switches the other off, so with neither named both run.
            library = false;
        } else if (std::strcmp(argv[i], "library") == 0) {
            meeting = false;
        } else if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            // The value is taken only when another argument follows; a trailing --minutes ends in
            // the usage message. Text that is no number becomes 0 and is refused below.
            minutes = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--vad") == 0 && i + 1 < argc) {
            vad = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [meeting|library] [--minutes N] [--vad PATH]\n", argv[0]);
            return 2;
        }
    }
    // Written as a negation so that NaN, which atof accepts and which fails every comparison, is
    // refused along with zero and negatives.
    if (!(minutes > 0)) {
        std::fprintf(stderr, "--minutes must be above 0\n");
        return 2;
    }
    // A data folder of its own for each part.
    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    int result = 0;
    if (meeting) {
        // Has to be set before the part runs, because the part works out its paths from the
        // environment as it goes.
        qputenv("XDG_DATA_HOME", data.filePath(QStringLiteral("meeting")).toUtf8());
        result = benchMeeting(minutes, vad);
    }
    // The library part runs only if the meeting part succeeded or was not asked for, so the first
    // failure decides the exit code.
    if (result == 0 && library) {
        qputenv("XDG_DATA_HOME", data.filePath(QStringLiteral("library")).toUtf8());
        result = benchLibrary();
    }
    return result;
}
