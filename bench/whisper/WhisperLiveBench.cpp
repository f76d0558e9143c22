// Times the live transcriber on generated speech with a random-weight model
// of the released "base" shape, then one whole-file whisper_full call with
// the same parameters on the same audio, and prints the ratio.
//   whisper_live [seconds of audio, default 120]
#include "modelgen/WhisperModelWriter.h"
#include "transcription/LiveTranscriber.h"
#include "audio/PCMFileWriter.h"
#include "speakers/SpeechFixtures.h"
#include "transcription/WhisperLiveRecognizer.h"
#include "transcription/WhisperTranscriber.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <whisper.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace kavu;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sentences by alternating voices with pauses, to `seconds`.
std::optional<std::vector<float>> speechAudio(const QString& folder, double seconds)
{
    std::vector<std::vector<float>> turns;
    // Six sentences, with voices 0 and 1 taking turns; one that cannot be spoken ends the whole
    // run, as the caller needs complete audio.
    for (int s = 0; s < 6; ++s) {
        auto said = speech::say(folder, speech::voices()[size_t(s % 2)], speech::sentences()[s]);
        if (!said)
            return std::nullopt;
        turns.push_back(std::move(*said));
    }
    const size_t wanted = size_t(seconds * 16000);
    std::vector<float> samples;
    // Goes round the six turns as often as needed, so a long run repeats the same speech. The loop
    // stops at or past the wanted length.
    for (size_t i = 0; samples.size() < wanted; ++i) {
        samples.insert(samples.end(), turns[i % turns.size()].begin(), turns[i % turns.size()].end());
        // 12800 zeros at 16 kHz are a pause of 0.8 s after each sentence.
        samples.insert(samples.end(), 12800, 0.0f);
    }
    // Cuts the overshoot, which may end the audio inside a sentence or a pause, so that the length
    // is exactly what was asked for.
    samples.resize(wanted);
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120;
    QTemporaryDir folder;
    const QString modelPath = folder.filePath(QStringLiteral("ggml-base-random.bin"));
    if (auto written = modelgen::writeWhisperModel(modelPath.toStdString(), modelgen::WhisperModelSpec::base());
        !written) {
        std::fprintf(stderr, "model: %s\n", written.error().c_str());
        return 1;
    }
    const auto audio = speechAudio(folder.path(), seconds);
    if (!audio) {
        std::fprintf(stderr, "espeak-ng or sox failed\n");
        return 1;
    }

    // The live transcriber, fed one-second buffers as fast as it takes them;
    // its parameters are kept for the bare call.
    std::mutex lock;
    whisper_full_params used{};
    int windows = 0;
    auto recognizer = std::make_shared<WhisperLiveRecognizer>(modelPath);
    // Called with the parameters of each window before they are used. The last window's set is the
    // one that stays in `used`, and the count of calls is the window count printed at the end. The
    // lambda refers to locals of main, so they must outlive the recognizer's work.
    recognizer->setParamsObserver([&](whisper_full_params& p) {
        std::lock_guard guard(lock);
        used = p;
        ++windows;
    });
    auto live = LiveTranscriber::make(recognizer);
    // Waiting for the start here keeps it out of the live time, which is taken from the next
    // statement on.
    if (!live->begin(QLocale(QLocale::English)).result()) {
        std::fprintf(stderr, "the live transcriber did not start\n");
        return 1;
    }
    const auto liveStart = std::chrono::steady_clock::now();
    // One second is 16000 samples and the last buffer takes what is left: 40000 samples go in as
    // 16000, 16000 and 8000.
    for (size_t at = 0; at < audio->size(); at += 16000) {
        const size_t frames = std::min<size_t>(16000, audio->size() - at);
        auto buffer = PcmBuffer::make(PCMFileWriter::targetFormat(), quint32(frames));
        buffer->setFrameLength(quint32(frames));
        std::copy_n(audio->data() + at, frames, buffer->floatChannel(0));
        live->append(*buffer);
    }
    // Blocks until the remaining audio is transcribed, so the live time covers all the work and
    // not just the handing over of buffers.
    const auto segments = live->finish().result();
    const double liveSeconds = secondsSince(liveStart);
    if (!segments) {
        std::fprintf(stderr, "the live transcriber failed\n");
        return 1;
    }

    // The bare call gets a context of its own. It is made before the clock starts, so loading the
    // model does not count against whisper_full.
    loadWhisperBackends();
    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = true;
    contextParams.flash_attn = true;
    whisper_context* context =
        whisper_init_from_file_with_params(QFile::encodeName(modelPath).constData(), contextParams);
    if (!context)
        return 1;
    // The copy takes over the numbers and switches of the last live window, which keeps the
    // comparison fair, but also its pointers. The language is set to a literal and the abort
    // callback with its user data is cleared, so that this call neither reads the live side's
    // language string nor can be stopped by its callback.
    whisper_full_params params = used;
    params.language = "en";
    params.abort_callback = nullptr;
    params.abort_callback_user_data = nullptr;
    const auto bareStart = std::chrono::steady_clock::now();
    const int result = whisper_full(context, params, audio->data(), int(audio->size()));
    const double bareSeconds = secondsSince(bareStart);
    // The segments belong to the context, so they are counted before it is freed.
    const int bareSegments = whisper_full_n_segments(context);
    whisper_free(context);
    if (result != 0) {
        std::fprintf(stderr, "whisper_full failed: %d\n", result);
        return 1;
    }

    std::printf("audio: %.0f s of speech, random-weight \"base\"-shaped model, %d threads, VAD %s\n", seconds,
                params.n_threads, params.vad ? "on" : "off");
    std::printf("live transcriber: %.2f s (%d windows, %zu segments)\n", liveSeconds, windows, segments->size());
    std::printf("whisper_full, whole audio: %.2f s (%d segments)\n", bareSeconds, bareSegments);
    // Above 1 the live way is slower: 30 s live against 20 s for the whole audio prints 1.50.
    std::printf("ratio live / whole: %.2f\n", liveSeconds / bareSeconds);
    return 0;
}
