#pragma once

// A generated two-track call for the benchmarks that process recordings:
// espeak-ng voices on a 16 kHz time axis, the user on the microphone track.
#include "speakers/SpeechFixtures.h"

#include <optional>
#include <vector>

namespace kavu::bench {

struct Recording {
    std::vector<float> mic;
    std::vector<float> system;
    double micSpeech = 0; // seconds
    double systemSpeech = 0;
};

// A call: the user (one voice) on the microphone, two others on the system
// track, taking turns with pauses of different lengths and now and then a
// long silence on both tracks. Whoever is not speaking is silent.
inline std::optional<Recording> makeRecording(const QString& folder, double seconds)
{
    std::vector<std::vector<std::vector<float>>> said(3);
    constexpr int rate = 16000;
    for (size_t v = 0; v < 3; ++v) {
        for (const QString& sentence : speech::sentences()) {
            auto u = speech::say(folder, speech::voices()[v], sentence);
            if (!u)
                return std::nullopt;
            said[v].push_back(std::move(*u));
        }
    }
    const size_t length = size_t(seconds * rate);
    Recording r;
    r.mic.assign(length, 0.0f);
    r.system.assign(length, 0.0f);
    const double pauses[] = {0.6, 1.2, 2.5, 0.8, 4.0};
    // Speaker of each turn in a repeating order: 0 is the user.
    const int order[] = {0, 1, 2, 1, 0, 2, 0, 1, 1, 2, 0, 2};
    size_t at = size_t(1.5 * rate);
    for (size_t i = 0;; ++i) {
        const int voice = order[i % std::size(order)];
        const auto& u = said[size_t(voice)][(i * 5 + size_t(voice)) % said[size_t(voice)].size()];
        if (at + u.size() > length)
            break;
        auto& track = voice == 0 ? r.mic : r.system;
        std::copy(u.begin(), u.end(), track.begin() + std::ptrdiff_t(at));
        (voice == 0 ? r.micSpeech : r.systemSpeech) += double(u.size()) / rate;
        at += u.size() + size_t(pauses[i % std::size(pauses)] * rate);
        if (i % 9 == 8)
            at += size_t(15 * rate);
    }
    return r;
}

} // namespace kavu::bench
