#pragma once

#include "models/ModelDownloader.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <optional>

namespace kavu {

// Where the local chat model lives and how it is fetched.
namespace LocalLLMModel {

// "models/Qwen3-4B-Instruct-2507-Q4_K_M.gguf" in the data folder.
QString fileURL();
// The file at one pinned commit of the public model repository.
QUrl downloadURL();
// SHA-256 of that pinned file, 64 lowercase hexadecimal digits; the setting
// "localModelSha256", when not empty, names another (a mirror's file).
QString sha256();
// The pinned file's length in bytes; none when the setting names another file.
std::optional<qint64> expectedSize();
inline constexpr qint64 freeSpace = 4'000'000'000;

// Main thread. Ready at once when a file is in place (not checked again);
// otherwise one shared download per destination. `progress` gets 0…1.
QFuture<DownloadResult> ensureDownloaded(ModelDownloader::Progress progress);

} // namespace LocalLLMModel

} // namespace kavu
