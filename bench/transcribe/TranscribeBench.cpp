// Times the recorded-track transcriber on a generated two-track recording
// (mic.wav and system.wav, 16 kHz mono, speech with gaps) with a random-weight
// model of the released "base" shape and the voice-activity model, then bare
// whisper.cpp on the same tracks: one whisper_full call per track with the
// library's default parameters but for what the transcriber sets itself (its
// voice-activity model on, its thread count, the language), so the ratio
// compares like with like. Bare whisper.cpp with its VAD off follows for
// reference. Prints the times and the ratios.
// With --load N the transcriber runs once more beside N busy cores (see
// support/CpuLoad.h), as during a call, with its time as a ratio to the run
// on the idle machine.
//   transcribe_recorded [--vad PATH] [--minutes N] [--load N]
// Without --vad the real voice-activity model of the test assets is used.
// Kavu makes ggml's OpenMP threads wait passively (they spin otherwise);
// this program is built with the same setting, so the bare runs have it too.
#include "models/WhisperModel.h"
#include "speakers/SpeechFixtures.h"
#include "support/CpuLoad.h"
#include "support/GeneratedRecording.h"
#include "support/GeneratedWhisperModels.h"
#include "transcription/WhisperTranscriber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <whisper.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kavu;

namespace {

constexpr int rate = 16000;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct BareRun {
    double seconds = 0;
    int segments = 0;
    int threads = 0;
};

// One whisper_full call per track with the library's defaults (its own
// progress printing off) on `threads` threads, with its VAD on when given a
// model.
std::optional<BareRun> bare(const QString& modelPath, const std::vector<const std::vector<float>*>& tracks,
                            const QByteArray& vadPath, int threads)
{
    whisper_context* context = whisper_init_from_file_with_params(QFile::encodeName(modelPath).constData(),
                                                                  whisper_context_default_params());
    if (!context)
        return std::nullopt;
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.print_progress = false;
    params.print_realtime = false;
    params.language = "en";
    params.n_threads = threads;
    if (!vadPath.isEmpty()) {
        params.vad = true;
        params.vad_model_path = vadPath.constData();
    }
    BareRun run;
    run.threads = params.n_threads;
    const auto start = std::chrono::steady_clock::now();
    for (const auto* track : tracks) {
        std::fprintf(stderr, "bare whisper_full%s on %.0f s…\n", vadPath.isEmpty() ? "" : " with VAD",
                     double(track->size()) / rate);
        if (whisper_full(context, params, track->data(), int(track->size())) != 0) {
            whisper_free(context);
            return std::nullopt;
        }
        run.segments += whisper_full_n_segments(context);
    }
    run.seconds = secondsSince(start);
    whisper_free(context);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    // The transcriber finds its model files in the data folder: a fresh one.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);

    std::optional<QString> vadSource;
    double minutes = 10;
    int load = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc)
            load = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--vad") == 0 && i + 1 < argc)
            vadSource = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc)
            minutes = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--vad PATH] [--minutes N] [--load N]\n", argv[0]);
            return 2;
        }
    }
    if (!(minutes > 0)) {
        std::fprintf(stderr, "--minutes must be above 0\n");
        return 2;
    }

    const WhisperModel model(WhisperModel::base);
    vadSource = bench::installWhisperModels(model, vadSource);
    if (!vadSource)
        return 1;

    QTemporaryDir scratch;
    const auto recording = bench::makeRecording(scratch.path(), minutes * 60);
    if (!recording) {
        std::fprintf(stderr, "espeak-ng or sox failed\n");
        return 1;
    }
    const QString mic = scratch.filePath(QStringLiteral("mic.wav"));
    const QString system = scratch.filePath(QStringLiteral("system.wav"));
    if (!speech::writeWav(mic, recording->mic) || !speech::writeWav(system, recording->system)) {
        std::fprintf(stderr, "could not write the tracks\n");
        return 1;
    }

    // Ours: the microphone track, then the system track, as a meeting is done.
    const auto loadStart = std::chrono::steady_clock::now();
    auto transcriber = WhisperTranscriber::create(model);
    const double loadSeconds = secondsSince(loadStart);
    if (!transcriber) {
        std::fprintf(stderr, "%s\n", qPrintable(transcriber.error().errorDescription()));
        return 1;
    }
    bool vadUsed = true;
    int ourThreads = 0;
    (*transcriber)->setParamsObserver([&](whisper_full_params& p) {
        vadUsed = vadUsed && p.vad;
        ourThreads = p.n_threads;
    });
    // Both tracks as a meeting is done: seconds and segments kept, or none.
    const auto transcribeBoth = [&]() -> std::optional<std::pair<double, size_t>> {
        size_t kept = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const QString& track : {mic, system}) {
            std::fprintf(stderr, "transcribing %s…\n", qPrintable(QFileInfo(track).fileName()));
            auto segments = (*transcriber)->transcribe(track, QStringLiteral("en"), QString()).result();
            if (!segments) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(track), qPrintable(segments.error().errorDescription()));
                return std::nullopt;
            }
            kept += segments->size();
        }
        return std::pair(secondsSince(start), kept);
    };
    const auto idle = transcribeBoth();
    if (!idle)
        return 1;
    const auto [ourSeconds, ourSegments] = *idle;
    // Beside busy processors the transcriber takes fewer threads; the bare
    // runs take the idle machine's count.
    const int idleThreads = ourThreads;
    std::optional<double> loadedSeconds;
    QString loadName;
    if (load > 0) {
        bench::CpuLoad busy(load);
        if (!busy.started()) {
            std::fprintf(stderr, "the load did not start\n");
            return 1;
        }
        loadName = busy.what();
        const auto loaded = transcribeBoth();
        if (!loaded)
            return 1;
        loadedSeconds = loaded->first;
    }
    transcriber->reset();
    if (!vadUsed) {
        std::fprintf(stderr, "the transcriber ran without its voice-activity model\n");
        return 1;
    }

    // Bare whisper.cpp reads the same samples, read beforehand.
    const auto micSamples = WhisperTranscriber::readSamples(mic);
    const auto systemSamples = WhisperTranscriber::readSamples(system);
    if (!micSamples || !systemSamples)
        return 1;
    const auto withVad = bare(model.fileURL(), {&*micSamples, &*systemSamples},
                              QFile::encodeName(WhisperModel::vadFileURL()), idleThreads);
    const auto plain = bare(model.fileURL(), {&*micSamples, &*systemSamples}, QByteArray(), idleThreads);
    if (!plain || !withVad) {
        std::fprintf(stderr, "bare whisper_full failed\n");
        return 1;
    }

    const double length = double(recording->mic.size()) / rate;
    std::printf("recording: two tracks of %.0f s each, speech %.0f s on mic.wav and %.0f s on system.wav\n", length,
                recording->micSpeech, recording->systemSpeech);
    std::printf("model: random weights, released \"base\" shape; voice-activity model %s\n",
                qPrintable(QFileInfo(*vadSource).fileName()));
    std::printf("WhisperTranscriber, VAD on, %d threads: %.2f s for both tracks (%zu segments kept; model load %.2f s)\n",
                idleThreads, ourSeconds, ourSegments, loadSeconds);
    std::printf("bare whisper_full, VAD on, %d threads: %.2f s for both tracks (%d segments)\n", withVad->threads,
                withVad->seconds, withVad->segments);
    std::printf("bare whisper_full, VAD off, %d threads: %.2f s for both tracks (%d segments), for reference\n",
                plain->threads, plain->seconds, plain->segments);
    std::printf("ratio WhisperTranscriber / bare whisper_full, both with VAD on and %d threads: %.2f\n", idleThreads,
                ourSeconds / withVad->seconds);
    if (loadedSeconds)
        std::printf("WhisperTranscriber beside %s: %.2f s for both tracks with %d threads at the end, %.2f times the "
                    "idle run\n",
                    qPrintable(loadName), *loadedSeconds, ourThreads, *loadedSeconds / ourSeconds);
    return 0;
}
