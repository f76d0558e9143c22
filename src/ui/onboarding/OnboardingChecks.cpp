/*
 * Answers the onboarding's yes-or-no questions about the model file and the microphone, and turns
 * a download fraction into the whole percent that the footer shows.
 */
#include "ui/onboarding/OnboardingChecks.h"

#include "model/AppModel.h"
#include "models/WhisperModel.h"
#include "platform/AudioServer.h"

#include <cmath>

namespace kavu {

bool selectedModelOnDisk(const AppModel& model)
{
    const QString name = model.modelName();
    const WhisperModel chosen = name == QStringLiteral("base")    ? WhisperModel::base
                                : name == QStringLiteral("small") ? WhisperModel::small
                                                                  : WhisperModel::largeTurbo;
    return chosen.isDownloaded();
}

int wholePercent(double fraction)
{
    // floor keeps an unfinished download below 100: 0.999 gives 99.9 and then 99, and 100 appears
    // only from 1.0 up.
    return int(std::floor(fraction * 100.0));
}

bool microphoneAvailable(AudioServer& audio)
{
    const auto name = audio.defaultSourceName();
    // Without a default source, or with an empty name, there is nothing to look up.
    if (!name || name->isEmpty())
        return false;
    const auto info = audio.source(*name);
    return info && !info->isMonitor;
}

} // namespace kavu
