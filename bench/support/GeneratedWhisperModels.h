#pragma once

// The whisper files of the benchmarks that transcribe: a random-weight model
// of the released "base" shape and a copy of a real voice-activity model,
// put where the transcriber looks for them in the data folder.
#include "modelgen/WhisperModelWriter.h"
#include "models/WhisperModel.h"
#include "support/TestAssets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <optional>

namespace kavu::bench {

// Installs both files for `model`, the voice-activity model taken from
// `vadSource` or else from the test assets. The voice-activity model used,
// or nothing after saying why on stderr.
inline std::optional<QString> installWhisperModels(const WhisperModel& model, std::optional<QString> vadSource)
{
    if (!vadSource)
        vadSource = test::sileroVadModelPath();
    if (!vadSource || !QFileInfo(*vadSource).isFile()) {
        std::fprintf(stderr, "no voice-activity model: give --vad PATH, or run scripts/setup for the test assets\n");
        return std::nullopt;
    }
    QDir().mkpath(QFileInfo(model.fileURL()).path());
    if (!QFile::copy(*vadSource, WhisperModel::vadFileURL())) {
        std::fprintf(stderr, "could not copy %s\n", qPrintable(*vadSource));
        return std::nullopt;
    }
    if (auto written = modelgen::writeWhisperModel(model.fileURL().toStdString(), modelgen::WhisperModelSpec::base());
        !written) {
        std::fprintf(stderr, "whisper model: %s\n", written.error().c_str());
        return std::nullopt;
    }
    return vadSource;
}

} // namespace kavu::bench
