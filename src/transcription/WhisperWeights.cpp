#include "transcription/WhisperWeights.h"

#include "models/WhisperFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <whisper.h>

#include <atomic>
#include <map>
#include <mutex>

namespace kavu {

namespace {

std::mutex registryLock;
std::atomic<int> loads = 0;

// The weights in memory by file; an entry whose holders are all gone is
// dead and replaced at the next load.
std::map<QString, std::weak_ptr<WhisperWeights>>& registry()
{
    static std::map<QString, std::weak_ptr<WhisperWeights>> weights;
    return weights;
}

// The file as it is now: a model downloaded again over the old one is
// another file.
QString fileKey(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3")
        .arg(info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

std::shared_ptr<WhisperWeights> WhisperWeights::load(const QString& path)
{
    const QString key = fileKey(path);
    // Held through the load: two users asking at once get one copy.
    std::lock_guard guard(registryLock);
    auto& weights = registry();
    if (auto found = weights.find(key); found != weights.end()) {
        if (auto alive = found->second.lock())
            return alive;
        weights.erase(found);
    }
    loadWhisperBackends();
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = true;
    params.flash_attn = true;
    whisper_context* context = whisper_init_from_file_with_params_no_state(QFile::encodeName(path).constData(), params);
    if (!context)
        return nullptr;
    ++loads;
    std::shared_ptr<WhisperWeights> loaded(new WhisperWeights(context));
    // Dead entries of files replaced since go too.
    std::erase_if(weights, [](const auto& entry) { return entry.second.expired(); });
    weights[key] = loaded;
    return loaded;
}

WhisperWeights::~WhisperWeights()
{
    whisper_free(m_context);
}

int WhisperWeights::loadCount()
{
    return loads.load();
}

std::unique_ptr<WhisperState> WhisperState::make(std::shared_ptr<WhisperWeights> weights)
{
    if (!weights)
        return nullptr;
    whisper_state* state = whisper_init_state(weights->context());
    if (!state)
        return nullptr;
    return std::unique_ptr<WhisperState>(new WhisperState(std::move(weights), state));
}

WhisperState::~WhisperState()
{
    whisper_free_state(m_state);
}

} // namespace kavu
