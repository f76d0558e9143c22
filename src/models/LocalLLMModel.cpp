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

// The digest of the pinned file is not known to this build, and a download
// that cannot be checked is refused; whoever ships the application sets it.
const QString digestSetting = QStringLiteral("localModelSha256");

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
    return Settings::shared().string(digestSetting, QString());
}

QFuture<DownloadResult> ensureDownloaded(ModelDownloader::Progress progress)
{
    if (QFileInfo::exists(fileURL()))
        return QtFuture::makeReadyValueFuture(DownloadResult{});
    const QString digest = sha256();
    if (!isDigest(digest)) {
        return QtFuture::makeReadyValueFuture(DownloadResult(std::unexpected(ModelDownloadError{
            ModelDownloadError::Kind::digestMismatch,
            tr("No se conoce la huella SHA-256 del modelo local, así que no se puede descargar de forma segura.")})));
    }
    return ModelDownloader::download(downloadURL(), fileURL(), digest, freeSpace, std::move(progress));
}

} // namespace kavu::LocalLLMModel
