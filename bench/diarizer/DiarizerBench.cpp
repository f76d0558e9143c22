// Diarizes a generated ten-minute three-voice dialogue and reports the speed
// as a multiple of real time.
#include "speakers/DiarizationKit/Diarizer.h"
#include "speakers/SpeechFixtures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavu;

namespace {

QTemporaryDir* folder = nullptr;
QString audioPath;
double audioSeconds = 0;

bool prepare()
{
    // A dozen turns per voice, repeated in a changing order to ten minutes.
    std::vector<std::vector<std::vector<float>>> turns(3);
    for (size_t v = 0; v < 3; ++v)
        for (int s = 0; s < 4; ++s)
            if (auto u = speech::say(folder->path(), speech::voices()[v], speech::sentences()[(s * 3 + static_cast<int>(v)) % 12]))
                turns[v].push_back(*u);
            else
                return false;
    std::vector<float> samples;
    size_t i = 0;
    while (samples.size() < 600u * 16000u) {
        const auto& u = turns[(i * 7 + i / 3) % 3][i % 4];
        samples.insert(samples.end(), u.begin(), u.end());
        samples.insert(samples.end(), 9600, 0.0f);
        ++i;
    }
    samples.resize(600u * 16000u);
    audioSeconds = 600.0;
    audioPath = folder->filePath(QStringLiteral("ten-minutes.wav"));
    return speech::writeWav(audioPath, samples);
}

void DiarizeTenMinutes(benchmark::State& state)
{
    auto diarizer = Diarizer::make(folder->filePath(QStringLiteral("models"))).value();
    double seconds = 0;
    size_t speakers = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = diarizer->diarizeNow(audioPath, std::nullopt, std::nullopt, true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) {
            state.SkipWithError(result.error().message.toStdString());
            return;
        }
        speakers = result->voices.size();
        benchmark::DoNotOptimize(result);
    }
    const double multiple = audioSeconds * static_cast<double>(state.iterations()) / seconds;
    state.counters["x_real_time"] = multiple;
    state.counters["speakers"] = static_cast<double>(speakers);
    std::printf("diarizer: %.0f s of audio at %.1f× real time, %zu speakers\n", audioSeconds, multiple, speakers);
}

} // namespace

BENCHMARK(DiarizeTenMinutes)->Unit(benchmark::kSecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    if (!prepare()) {
        std::fprintf(stderr, "could not make the speech fixture (espeak-ng and sox are needed)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
