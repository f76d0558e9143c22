/*
 * Names one exact model file by path, digest and size, and hands these to ModelDownloader when the
 * file isn't in place. A digest in the settings replaces the built-in one and also lifts the size
 * check, while the address stays the same path on the configured host.
 */
#include "models/LocalLLMModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "records/MeetingStore.h"
#include "models/WhisperModel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kavu::LocalLLMModel {

namespace {

const char* const modelPath = "/unsloth/Qwen3-4B-Instruct-2507-GGUF/resolve/a06e946bb6b655725eafa393f4a9745d460374c9/"
                              "Qwen3-4B-Instruct-2507-Q4_K_M.gguf";

const QString digestSetting = QStringLiteral("localModelSha256");
// The digest, the size below and the commit in modelPath describe the same file; change one alone
// and every download ends as a mismatch.
const char* const pinnedDigest = "3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597";
constexpr qint64 pinnedSize = 2'497'281'120;

QString digestOverride()
{
    return Settings::shared().string(digestSetting, QString());
}

// Upper-case digits are refused because the downloader compares digests exactly and produces lower
// case.
bool isDigest(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

} // namespace

QString fileURL()
{
    return QDir(MeetingStore::rootURL()).filePath(QStringLiteral("models/Qwen3-4B-Instruct-2507-Q4_K_M.gguf"));
}

QUrl downloadURL()
{
    // The same repository host as the whisper models.
    QUrl url = WhisperModel::repository().host;
    url.setPath(QLatin1String(modelPath));
    return url;
}

QString sha256()
{
    const QString chosen = digestOverride();
    return chosen.isEmpty() ? QString::fromLatin1(pinnedDigest) : chosen;
}

std::optional<qint64> expectedSize()
{
    if (!digestOverride().isEmpty())
        return std::nullopt;
    return pinnedSize;
}

QFuture<DownloadResult> ensureDownloaded(ModelDownloader::Progress progress)
{
    if (QFileInfo::exists(fileURL()))
        return QtFuture::makeReadyValueFuture(DownloadResult{});
    const QString digest = sha256();
    // Checked before any transfer, so a mistyped setting fails at once and not after some 2.5 GB.
    if (!isDigest(digest)) {
        return QtFuture::makeReadyValueFuture(DownloadResult(std::unexpected(ModelDownloadError{
            ModelDownloadError::Kind::digestMismatch,
            tr("No se conoce la huella SHA-256 del modelo local, así que no se puede descargar de forma segura.")})));
    }
    return ModelDownloader::download(downloadURL(), fileURL(), digest, freeSpace, std::move(progress), expectedSize());
}

} // namespace kavu::LocalLLMModel
