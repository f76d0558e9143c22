#pragma once

#include "transcription/WhisperSegment.h"

#include <QLocale>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

// One running recognition of a live track. Audio goes in as 16 kHz mono
// samples in time order; final segments come out on the recognition's own
// thread, with times counted from the first sample fed.
class LiveRecognition {
public:
    virtual ~LiveRecognition() = default;

    // Returns at once: the input is unbounded. Ignored once the input ended.
    virtual void feed(std::vector<float> samples) = 0;

    // Ends the input and waits until the last segment is reported; the
    // failure's description when recognition failed.
    virtual std::expected<void, QString> finish() = 0;

    // Ends the input and drops what is left; no segment is reported after it
    // returns.
    virtual void cancel() = 0;
};

// Makes recognitions for one language at a time.
class LiveRecognizer {
public:
    using SegmentHandler = std::function<void(const WhisperSegment&)>;

    virtual ~LiveRecognizer() = default;

    // The recogniser's language nearest to `locale`; none when it has none.
    virtual std::optional<QString> supportedLanguage(const QLocale& locale) = 0;

    // Whatever the language needs is on this computer. Nothing is fetched.
    virtual bool isInstalled(const QString& language) = 0;

    // None when recognition cannot start.
    virtual std::unique_ptr<LiveRecognition> start(const QString& language, SegmentHandler onSegment) = 0;
};

} // namespace kavu
