/*
 * Turns an audio path into numbered speaker turns and voices. A request, queued on the one-thread
 * pool or made directly, holds m_lock while it picks or prepares an engine for its speaker bound,
 * looks for the voice-activity model and runs the engine. Preparing goes check, fetch, check
 * again, load, so only model files with the listed digests are loaded. The engine's segments then
 * get speaker numbers, speech totals and, on request, fragment merging.
 */
#include "Diarizer.h"

#include "VoiceActivity.h"

#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "speakers/FragmentMerging.h"
#include "models/WhisperModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

namespace kavu {

const std::map<QString, QString>& DiarizationModelFiles::sha256()
{
    // The digest must be that of the very bytes fetchModels writes; otherwise each preparation
    // ends at the second check.
    static const std::map<QString, QString> files{
        {QStringLiteral("config.json"), QStringLiteral("4a84ad11eb85f1461371fe67464c1aa554fa483c66f8f7473ec34005a29d8011")},
    };
    return files;
}

// Reads and hashes each listed file whole. A file that cannot be opened counts as a mismatch;
// files that are not listed are not looked at.
bool DiarizationModelFiles::verify(const QString& modelsDirectory)
{
    const QDir folder(QDir(modelsDirectory).filePath(SpeakerSegmenter::folderName()));
    for (const auto& [path, digest] : sha256()) {
        QFile file(folder.filePath(path));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file) || QString::fromLatin1(hash.result().toHex()) != digest)
            return false;
    }
    return true;
}

Diarizer::Diarizer(QString modelsDirectory, QString voiceActivityModel)
    : m_modelsDirectory(std::move(modelsDirectory)), m_voiceActivityModel(std::move(voiceActivityModel))
{
    // With one thread, queued requests run one after another.
    m_thread.setMaxThreadCount(1);
}

Diarizer::~Diarizer()
{
    // A quit during a long track's run would otherwise wait for all of it.
    m_stopping = true;
    // Queued tasks hold `this`, so they must end before the members go; each gives up at its first
    // stop check.
    m_thread.waitForDone();
}

std::expected<std::unique_ptr<Diarizer>, DiarizationError> Diarizer::make(const QString& modelsDirectory)
{
    return make(modelsDirectory, WhisperModel::vadFileURL());
}

std::expected<std::unique_ptr<Diarizer>, DiarizationError> Diarizer::make(const QString& modelsDirectory,
                                                                          const QString& voiceActivityModel)
{
    std::unique_ptr<Diarizer> diarizer(new Diarizer(modelsDirectory, voiceActivityModel));
    // manager() expects m_lock held. Declared after `diarizer`, the guard unlocks before a failed
    // preparation destroys the object that owns the mutex.
    std::lock_guard lock(diarizer->m_lock);
    if (auto prepared = diarizer->manager(std::nullopt); !prepared)
        return std::unexpected(prepared.error());
    return diarizer;
}

// The key is the speaker bound, with nullopt for no bound. Call it with m_lock held. A failed
// preparation stores nothing, so the next request tries again.
std::expected<SpeakerSegmenter*, DiarizationError> Diarizer::manager(std::optional<int> maxSpeakers)
{
    if (auto found = m_managers.find(maxSpeakers); found != m_managers.end())
        return found->second.get();
    auto engine = std::make_unique<SpeakerSegmenter>(maxSpeakers);
    const QString folder = QDir(m_modelsDirectory).filePath(SpeakerSegmenter::folderName());
    // fetchModels leaves an existing config.json as it is, so a folder that fails the check has to
    // go first to be written anew.
    if (QFileInfo::exists(folder) && !DiarizationModelFiles::verify(m_modelsDirectory))
        QDir(folder).removeRecursively();
    if (auto fetched = SpeakerSegmenter::fetchModels(m_modelsDirectory); !fetched)
        return std::unexpected(DiarizationError{
            tr("No se pudieron cargar los modelos de diarización: %1").arg(fetched.error().message)});
    // Checked before anything of them is loaded.
    if (!DiarizationModelFiles::verify(m_modelsDirectory)) {
        QDir(folder).removeRecursively();
        return std::unexpected(DiarizationError{tr("Los modelos de diarización descargados no coinciden con los publicados.")});
    }
    if (auto loaded = engine->loadModels(m_modelsDirectory); !loaded)
        return std::unexpected(DiarizationError{
            tr("No se pudieron cargar los modelos de diarización: %1").arg(loaded.error().message)});
    // Taken before the move; the map owns the engine and no entry is erased, so the pointer lasts
    // as long as the diarizer.
    SpeakerSegmenter* out = engine.get();
    m_managers.emplace(maxSpeakers, std::move(engine));
    return out;
}

VoiceActivity* Diarizer::voiceActivity()
{
    // A file in place is used; its digest was checked when it was downloaded.
    if (m_voiceActivityModel.isEmpty() || !QFileInfo(m_voiceActivityModel).isFile()) {
        // Dropping the loaded model means that a file which comes back later is loaded afresh.
        m_voiceActivity.reset();
        return nullptr;
    }
    if (!m_voiceActivity) {
        auto loaded = VoiceActivity::load(m_voiceActivityModel);
        if (!loaded) {
            logWarning(QStringLiteral("%1; las regiones de habla se toman por energía").arg(loaded.error().message));
            return nullptr;
        }
        m_voiceActivity = std::move(*loaded);
    }
    return m_voiceActivity.get();
}

QFuture<std::expected<Diarization, DiarizationError>> Diarizer::diarize(const QString& path, std::optional<int> maxSpeakers,
                                                                        std::optional<int> invitedOthers, bool mergeFragments)
{
    return QtConcurrent::run(&m_thread, [this, path, maxSpeakers, invitedOthers, mergeFragments] {
        return diarizeNow(path, maxSpeakers, invitedOthers, mergeFragments);
    });
}

std::expected<Diarization, DiarizationError> Diarizer::diarizeNow(const QString& path, std::optional<int> maxSpeakers,
                                                                  std::optional<int> invitedOthers, bool mergeFragments)
{
    // Held for the whole run, since the engines, their map and the voice-activity model are shared
    // between the pool's thread and direct callers.
    std::lock_guard lock(m_lock);
    auto engine = manager(maxSpeakers);
    if (!engine)
        return std::unexpected(engine.error());
    auto result = (*engine)->process(path, voiceActivity(), [this] { return m_stopping.load(); });
    if (!result)
        return std::unexpected(result.error());
    return fromSegments(*result, invitedOthers, mergeFragments);
}

Diarization Diarizer::fromSegments(const SpeakerSegmenter::Result& result, std::optional<int> invitedOthers,
                                   bool mergeFragments)
{
    std::vector<SpeakerSegmenter::Segment> segments = result.segments;
    // Numbers follow this order; a stable sort keeps the engine's order for equal starts.
    std::ranges::stable_sort(segments, {}, &SpeakerSegmenter::Segment::start);
    std::map<QString, int> numbers;
    Diarization out;
    for (const auto& s : segments) {
        // Keeps the rule that a turn ends after it starts; the negated form drops NaN as well.
        if (!(s.end > s.start))
            continue;
        // The size is read before the insertion, so the first speaker gets 1: IDs S2, S1, S2
        // become 1, 2, 1.
        auto [it, added] = numbers.try_emplace(s.speakerID, static_cast<int>(numbers.size()) + 1);
        out.turns.push_back({static_cast<double>(s.start), static_cast<double>(s.end), it->second});
    }
    const auto solo = soloSeconds(out.turns);
    if (result.speakerDatabase) {
        for (const auto& [id, embedding] : *result.speakerDatabase) {
            // A speaker whose segments were all dropped has no number and gets no voice.
            const auto number = numbers.find(id);
            if (number == numbers.end())
                continue;
            // Without a usable embedding the speaker keeps its turns but has no voice.
            const auto unit = normalized(embedding);
            if (!unit)
                continue;
            SpeakerVoice voice{number->second, *unit, 0, 0};
            for (const SpeakerTurn& t : out.turns)
                if (t.speaker == voice.speaker)
                    voice.speechSeconds += t.end - t.start;
            const auto s = solo.find(voice.speaker);
            // Someone who only speaks over others has no entry, which means 0 s.
            voice.soloSeconds = s == solo.end() ? 0 : s->second;
            out.voices.push_back(std::move(voice));
        }
    }
    std::ranges::stable_sort(out.voices, {}, &SpeakerVoice::speaker);
    return mergeFragments ? mergingFragments(out, invitedOthers) : out;
}

Diarization Diarizer::mergingFragments(const Diarization& diarization, std::optional<int> invitedOthers)
{
    return FragmentMerging::mergingFragments(diarization, invitedOthers);
}

// Cuts time at each start and end; within a slice the set of speakers cannot change. Speaker 1 at
// 0–10 and speaker 2 at 6–12 give slices 0–6, 6–10 and 10–12, hence 6 s and 2 s alone.
std::map<int, double> Diarizer::soloSeconds(const std::vector<SpeakerTurn>& turns)
{
    std::set<double> edges;
    for (const SpeakerTurn& t : turns) {
        edges.insert(t.start);
        edges.insert(t.end);
    }
    std::map<int, double> out;
    const std::vector<double> times(edges.begin(), edges.end());
    for (size_t i = 0; i + 1 < times.size(); ++i) {
        std::set<int> active;
        // Strict comparisons, so a turn that merely touches the slice is not in it. The set counts
        // overlapping turns of one speaker once.
        for (const SpeakerTurn& t : turns)
            if (t.start < times[i + 1] && t.end > times[i])
                active.insert(t.speaker);
        if (active.size() == 1)
            out[*active.begin()] += times[i + 1] - times[i];
    }
    return out;
}

} // namespace kavu
