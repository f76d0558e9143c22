/*
 * Runs the live text of a recording, with one transcriber for the microphone and one for the
 * system track. A fixed language begins at once; with "auto" a timer probes the waiting samples
 * until one track holds enough voice, and the detected language then begins both tracks. Segments
 * arrive through appendLive, sorted by start. The recording id is compared after waits and on
 * arrival, so late results of an earlier recording are dropped. At the end the session is either
 * parked under an id for a later pickup or discarded.
 */
#include "AppModel.h"

#include "foundation/Log.h"
#include "model/LanguageDetector.h"
#include "model/Processing.h"
#include "models/WhisperModel.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/WhisperLiveRecognizer.h"

#include <QCoroFuture>

#include <cmath>

namespace kavu {

namespace {
constexpr int kProbeSeconds = 5;
constexpr double kProbeHeldSeconds = 30;
constexpr size_t kWindow = 8000;
// With kWindow this asks for 24 × 8000 = 192,000 voiced samples; the windows need not be adjacent.
constexpr int kVoicedWindows = 24;
constexpr double kVoicedRms = 0.01;
} // namespace

QStringList AppModel::liveAssetLanguages(const QString& language)
{
    // Spanish and English are always listed: "fr" gives es, en, fr, while "en" or "auto" adds
    // nothing.
    QStringList codes{QStringLiteral("es"), QStringLiteral("en")};
    if (language != u"auto" && !codes.contains(language))
        codes.append(language);
    return codes;
}

void AppModel::installLiveAssets()
{
    // Live text runs on whisper's multilingual model, one file for every
    // language; there is nothing per language to install here.
    logLine(QStringLiteral("texto en vivo: el modelo de whisper cubre %1").arg(liveAssetLanguages(m_language).join(u", ")));
}

QVariantList AppModel::liveLinesValue() const
{
    QVariantList lines;
    for (const LiveLine& line : m_liveLines)
        lines.append(QVariantMap{{QStringLiteral("id"), line.id.toString(QUuid::WithoutBraces)},
                                 {QStringLiteral("speaker"), line.speaker.rawValue()},
                                 {QStringLiteral("start"), line.start},
                                 {QStringLiteral("text"), line.text}});
    return lines;
}

void AppModel::setLiveState(LiveState state)
{
    if (m_liveState == state)
        return;
    m_liveState = state;
    emit liveStateChanged();
}

std::optional<AppModel::LiveSession> AppModel::makeLiveSession()
{
    const auto recognizer = [this]() -> std::shared_ptr<LiveRecognizer> {
        if (m_makeLiveRecognizer)
            return m_makeLiveRecognizer(m_modelName);
        // A stored name that matches no model falls back to largeTurbo.
        const WhisperModel model = WhisperModel::fromRawValue(m_modelName).value_or(WhisperModel::largeTurbo);
        return std::make_shared<WhisperLiveRecognizer>(model.fileURL());
    };
    // The lambda runs twice, so each track gets a recognizer of its own.
    return LiveSession{LiveTranscriber::make(recognizer()), LiveTranscriber::make(recognizer())};
}

void AppModel::startLiveTranscription(const LiveSession& session)
{
    Q_UNUSED(session);
    const QString language = m_language;
    // Kept for the probe, so changing the model during the recording does not change which one
    // detects the language.
    m_liveProbeModel = m_modelName;
    if (language != u"auto") {
        // m_recordingID must already be set when live text starts; it is read here without a
        // check.
        beginLive(language, *m_recordingID); // detached
        return;
    }
    if (!m_liveProbeTimer) {
        m_liveProbeTimer = new QTimer(this);
        m_liveProbeTimer->setInterval(kProbeSeconds * 1000);
        connect(m_liveProbeTimer, &QTimer::timeout, this, &AppModel::probeLiveLanguage);
    }
    m_liveProbeTimer->start();
}

// Cuts the samples into windows and counts those whose root mean square is above kVoicedRms. A
// steady level of 0.02 counts as voiced and exactly 0.01 does not. A remainder shorter than a
// window is ignored: 20,000 samples give two windows.
bool AppModel::liveSamplesQualify(const std::vector<float>& samples)
{
    int voiced = 0;
    for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
        double sum = 0;
        for (size_t i = at; i < at + kWindow; ++i)
            sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / kWindow) > kVoicedRms)
            ++voiced;
    }
    return voiced >= kVoicedWindows;
}

void AppModel::probeLiveLanguage()
{
    // The recording may have ended between two ticks; the timer then stops itself.
    if (!m_liveSession || !m_recordingID) {
        if (m_liveProbeTimer)
            m_liveProbeTimer->stop();
        return;
    }
    // The system track first: the other participants decide the language.
    std::vector<float> chosen = m_liveSession->system->pendingSamples(kProbeHeldSeconds);
    if (!liveSamplesQualify(chosen)) {
        chosen = m_liveSession->mic->pendingSamples(kProbeHeldSeconds);
        if (!liveSamplesQualify(chosen))
            return;
    }
    m_liveProbeTimer->stop(); // the language is chosen once per recording
    const WhisperModel model = WhisperModel::fromRawValue(m_liveProbeModel).value_or(WhisperModel::largeTurbo);
    if (!m_processing->whisperDownloaded(model))
        return; // live text stays waiting for this recording
    // The id travels along, so the detection can tell later whether its recording is still the
    // current one.
    detectAndBeginLive(std::move(chosen), *m_recordingID); // detached
}

QCoro::Task<> AppModel::detectAndBeginLive(std::vector<float> samples, QString recordingID)
{
    QPointer<AppModel> self(this);
    const WhisperModel model = WhisperModel::fromRawValue(m_liveProbeModel).value_or(WhisperModel::largeTurbo);
    // The queue's transcriber when it holds this model: a second copy of a
    // large model would double the memory. Shared, so the queue releasing
    // it meanwhile does not free it under the probe.
    std::shared_ptr<ChannelTranscriber> transcriber = m_processing->transcription().transcriber();
    // The queue's transcriber is of no use if it holds another model, since the probe must run on
    // the one chosen at the start.
    if (!transcriber || !(transcriber->model() == model)) {
        try {
            transcriber = co_await m_processing->loadWhisper(model); // for this probe only
        } catch (const TranscriptionFailure&) {
            co_return; // no message: live text stays waiting
        }
    }
    // Null when there is no transcriber or when it cannot detect languages; live text then stays
    // waiting.
    auto* detector = dynamic_cast<LanguageDetector*>(transcriber.get());
    if (!self || !detector)
        co_return;
    const std::optional<QString> detected = co_await detector->detectLanguage(std::move(samples));
    // Released before live text begins, so a copy loaded only for the probe does not stay in
    // memory.
    transcriber.reset();
    // The wait may have outlasted the recording, and another may be running by now.
    if (!self || self->m_recordingID != recordingID)
        co_return;
    // Spanish stands in when no language was detected.
    co_await self->beginLive(detected.value_or(QStringLiteral("es")), recordingID);
}

QCoro::Task<> AppModel::beginLive(QString code, QString recordingID)
{
    if (!m_liveSession)
        co_return;
    QPointer<AppModel> self(this);
    // Copied because endLiveSession may reset the member while the tracks are starting.
    const LiveSession session = *m_liveSession;
    const QLocale locale(code);
    // Both tracks are told to begin before either is awaited, so neither start waits for the
    // other.
    QFuture<bool> mic = session.mic->begin(locale);
    QFuture<bool> system = session.system->begin(locale);
    const bool micBegan = co_await mic;
    const bool systemBegan = co_await system;
    // One working track is enough for live text.
    if (micBegan || systemBegan || !self)
        co_return;
    logLine(QStringLiteral("transcripción en vivo no disponible para %1").arg(code));
    // Only a recording that is still waiting becomes unavailable; a later state or another
    // recording is left alone.
    if (self->m_liveState == LiveState::waiting && self->m_recordingID == recordingID)
        self->setLiveState(LiveState::unavailable);
}

void AppModel::appendLive(const WhisperSegment& segment, const Speaker& speaker, const QString& recording)
{
    if (m_recordingID != recording)
        return;
    LiveLine line{QUuid::createUuid(), speaker, segment.start, segment.text};
    // From the end: a new line usually belongs there; equal starts go after.
    auto at = m_liveLines.size();
    // With starts 1, 4, 7, a new line at 4 goes after the existing 4: the loop passes only lines
    // that start strictly later.
    while (at > 0 && m_liveLines[at - 1].start > line.start)
        --at;
    m_liveLines.insert(m_liveLines.begin() + qsizetype(at), std::move(line));
    emit liveLinesChanged();
    setLiveState(LiveState::live);
}

// With an id the session is parked for takeFinishedLiveSession; without one it is dropped. Parking
// has to come before the reset, which empties the member.
void AppModel::endLiveSession(const std::optional<QString>& parkUnder)
{
    if (m_liveProbeTimer)
        m_liveProbeTimer->stop();
    if (m_liveSession && parkUnder)
        m_finishedLiveSessions[*parkUnder] = *m_liveSession;
    m_liveSession.reset();
    if (!m_liveLines.empty()) {
        m_liveLines.clear();
        emit liveLinesChanged();
    }
    setLiveState(LiveState::off);
}

// Hands a parked session over once; a second call with the same id finds nothing.
std::optional<AppModel::LiveSession> AppModel::takeFinishedLiveSession(const QString& meetingID)
{
    const auto found = m_finishedLiveSessions.find(meetingID);
    if (found == m_finishedLiveSessions.end())
        return std::nullopt;
    // Taken out before the erase, which invalidates the iterator.
    LiveSession session = found->second;
    m_finishedLiveSessions.erase(found);
    return session;
}

} // namespace kavu
