/*
 * Maps each model choice to its raw name, its path in the data folder, its download address and
 * its digest, and fetches whichever files are missing. The raw name is the root of the rest: both
 * the local file name and the remote one are built from it. Download addresses also depend on one
 * process-wide repository, read each time an address is built, so a replacement affects only
 * addresses built afterwards. Fetching runs in sequence, voice-activity file first, and leaves the
 * transfer and digest check to ModelDownloader.
 */
#include "models/WhisperModel.h"

#include "foundation/AppLanguage.h"
#include "records/MeetingStore.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace kavu {

namespace {

// Pins the remote files to one revision; the digests in sha256() belong to those files, so the two
// must change together.
const char* const modelRevision = "5359861c739e955e79d9a303bcbc70fb988958b1";
const char* const vadPath =
    "/ggml-org/whisper-vad/resolve/9ffd54a1e1ee413ddf265af9913beaf518d1639b/ggml-silero-v5.1.2.bin";

WhisperModel::Repository& currentRepository()
{
    static WhisperModel::Repository repository{QUrl(QStringLiteral("https://huggingface.co")),
                                               QStringLiteral("ggerganov")};
    return repository;
}

// Works on a copy, so the stored host stays as set. setPath replaces any path the host carried,
// which is why `path` must start with a slash.
QUrl onHost(const QString& path)
{
    QUrl url = currentRepository().host;
    url.setPath(path);
    return url;
}

QString inDataFolder(const QString& relative)
{
    return QDir(MeetingStore::rootURL()).filePath(relative);
}

} // namespace

const QList<WhisperModel>& WhisperModel::allCases()
{
    static const QList<WhisperModel> cases{base, small, largeTurbo};
    return cases;
}

std::optional<WhisperModel> WhisperModel::fromRawValue(const QString& raw)
{
    for (const WhisperModel& model : allCases()) {
        if (model.rawValue() == raw)
            return model;
    }
    return std::nullopt;
}

QString WhisperModel::rawValue() const
{
    switch (m_value) {
    case base: return QStringLiteral("base");
    case small: return QStringLiteral("small");
    case largeTurbo: return QStringLiteral("large-v3-turbo-q5_0");
    }
    return {};
}

QString WhisperModel::displayName() const
{
    switch (m_value) {
    case base: return tr("Base (148 MB, rápido)");
    case small: return tr("Small (488 MB)");
    case largeTurbo: return tr("Large v3 Turbo Q5 (574 MB, mejor calidad)");
    }
    return {};
}

// A plain file path, not a URL: for base it ends in models/ggml-base.bin.
QString WhisperModel::fileURL() const
{
    return inDataFolder(QStringLiteral("models/ggml-") + rawValue() + QStringLiteral(".bin"));
}

QUrl WhisperModel::downloadURL() const
{
    return onHost(QLatin1Char('/') + currentRepository().whisperOwner + QStringLiteral("/whisper.cpp/resolve/")
                  + QLatin1String(modelRevision) + QStringLiteral("/ggml-") + rawValue() + QStringLiteral(".bin"));
}

QString WhisperModel::sha256() const
{
    switch (m_value) {
    case base: return QStringLiteral("60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe");
    case small: return QStringLiteral("1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b");
    case largeTurbo: return QStringLiteral("394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2");
    }
    return {};
}

QString WhisperModel::vadFileURL()
{
    return inDataFolder(QStringLiteral("models/ggml-silero-v5.1.2.bin"));
}

QUrl WhisperModel::vadDownloadURL()
{
    return onHost(QLatin1String(vadPath));
}

QString WhisperModel::vadSha256()
{
    return QStringLiteral("29940d98d42b91fbd05ce489f3ecf7c72f0a42f027e4875919a28fb4c04ea2cf");
}

bool WhisperModel::isDownloaded() const
{
    return QFileInfo::exists(fileURL()) && QFileInfo::exists(vadFileURL());
}

QFuture<DownloadResult> WhisperModel::ensureDownloaded(ModelDownloader::Progress progress) const
{
    // Captured by value because the lambda may run after the voice-activity transfer, when this
    // object may be gone.
    const WhisperModel model = *this;
    auto fetchModel = [model, progress = std::move(progress)]() -> QFuture<DownloadResult> {
        // Checked when the lambda runs, so a model file that appeared during the first transfer is
        // not requested again.
        if (QFileInfo::exists(model.fileURL()))
            return QtFuture::makeReadyValueFuture(DownloadResult{});
        return ModelDownloader::download(model.downloadURL(), model.fileURL(), model.sha256(), modelFreeSpace,
                                         progress);
    };
    if (QFileInfo::exists(vadFileURL()))
        return fetchModel();
    // The model transfer starts only once the voice-activity file is in place.
    return ModelDownloader::download(vadDownloadURL(), vadFileURL(), vadSha256(), vadFreeSpace, [](double) {})
        .then(QtFuture::Launch::Sync, [fetchModel](DownloadResult vad) -> QFuture<DownloadResult> {
            // A failed first transfer becomes the overall result, and the model is not requested.
            if (!vad)
                return QtFuture::makeReadyValueFuture(vad);
            return fetchModel();
        })
        .unwrap();
}

WhisperModel::Repository WhisperModel::repository()
{
    return currentRepository();
}

void WhisperModel::setRepository(Repository repository)
{
    currentRepository() = std::move(repository);
}

} // namespace kavu
