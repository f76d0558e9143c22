#pragma once

#include "transcription/LiveRecognizer.h"

#include <functional>

struct whisper_full_params;

namespace kavu {

// Live recognition with whisper.cpp: the audio is cut into windows of about
// ten seconds, at the quietest moment of each window's last two seconds so
// words are rarely split, and each window is transcribed on the
// recognition's own thread while the next one fills.
class WhisperLiveRecognizer : public LiveRecognizer {
public:
    static constexpr double windowSeconds = 10;
    static constexpr double cutSearchSeconds = 2;

    explicit WhisperLiveRecognizer(QString modelPath);

    std::optional<QString> supportedLanguage(const QLocale& locale) override;
    bool isInstalled(const QString& language) override;
    std::unique_ptr<LiveRecognition> start(const QString& language, SegmentHandler onSegment) override;

    // Sees, and in tests may adjust, the parameters of each window's call,
    // on the recognition's thread, just before it runs.
    using ParamsObserver = std::function<void(whisper_full_params&)>;
    void setParamsObserver(ParamsObserver observer) { m_observer = std::move(observer); }

private:
    QString m_modelPath;
    ParamsObserver m_observer;
};

} // namespace kavu
