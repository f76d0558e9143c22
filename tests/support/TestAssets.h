#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kavu::test {

// Model files that scripts/setup fetches and checks outside the clone, when
// the network allows. scripts/in-root binds their folder read-only into the
// build root and names it in KAVU_TEST_ASSETS; a test that needs one of them
// skips (GTEST_SKIP) when it is absent.
inline std::optional<QString> testAssetPath(const QString& fileName)
{
    const QString folder = qEnvironmentVariable("KAVU_TEST_ASSETS");
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = QDir(folder).filePath(fileName);
    // Setup gives a file its final name only once its digest matched.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

// The real Silero voice-activity model in whisper.cpp's format, byte for byte
// the published ggml-silero-v5.1.2.bin (SHA-256 WhisperModel::vadSha256()).
inline std::optional<QString> sileroVadModelPath()
{
    return testAssetPath(QStringLiteral("ggml-silero-v5.1.2.bin"));
}

} // namespace kavu::test
