#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>
#include <vector>

namespace kavu {

// A transcriber that can also name the spoken language of 16 kHz mono
// samples. Requests queue behind any transcription under way, since a model
// serves one request at a time.
class LanguageDetector {
public:
    virtual ~LanguageDetector() = default;
    // The language's code; none when it cannot tell.
    virtual QCoro::Task<std::optional<QString>> detectLanguage(std::vector<float> samples) = 0;
};

} // namespace kavu
