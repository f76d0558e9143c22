// How many times faster than real time the track writer resamples and writes
// 48 kHz stereo capture to a 16 kHz mono track.
#include "audio/PCMFileWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

static void BM_Write48kStereoTo16kMono(benchmark::State& state)
{
    constexpr int seconds = 60;
    constexpr quint32 frames = 4096; // one capture buffer
    kavu::PcmFormat format{48000, 2, kavu::SampleType::float32, true};
    auto buffer = *kavu::PcmBuffer::make(format, frames);
    buffer.setFrameLength(frames);
    auto* samples = reinterpret_cast<float*>(buffer.data(0));
    for (quint32 i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = 0.4f * float(std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
    // Whole buffers only: 60 × 48000 / 4096 is 703.125, so 703 are written, about 59.99 s of
    // audio.
    const int buffers = seconds * 48000 / int(frames);
    QTemporaryDir dir;
    double audioSeconds = 0;
    for (auto _ : state) {
        auto writer = kavu::PCMFileWriter::open(dir.filePath(QStringLiteral("system.wav")), std::nullopt);
        if (!writer) {
            state.SkipWithError("cannot open the track");
            return;
        }
        // Every append gets its own copy, so the tone made once above serves all rounds; the
        // copying is part of the measured time.
        for (int i = 0; i < buffers; ++i)
            (*writer)->append(*buffer.deepCopy());
        (*writer)->close();
        // Counts the frames really appended, not the nominal 60 s, so the rounding above does not
        // inflate the speed.
        audioSeconds += double(buffers) * frames / 48000.0;
    }
    // kIsRate divides the summed audio seconds by the elapsed time, wall-clock time because of
    // UseRealTime below: 600 s of audio in 2 s shows as 300.
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Write48kStereoTo16kMono)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
