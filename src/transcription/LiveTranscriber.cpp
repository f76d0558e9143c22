/*
 * Holds copies of a track's audio until recognition starts, then passes the held audio and what
 * follows to one recognition and collects the segments it reports. Starting and finishing run on
 * QtConcurrent threads and do their slow work outside m_lock, so append does not wait for a model
 * load. Segments arrive on the recogniser's thread and are stored in the Session under its own
 * lock. Giving up is final: m_abandoned is not reset, so later audio is dropped and a later finish
 * yields no result.
 */
#include "transcription/LiveTranscriber.h"

#include "foundation/Log.h"
#include "audio/PCMFileWriter.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace kavu {

namespace {

constexpr double assumedRate = 16000;

const QString unconvertible =
    QStringLiteral("transcripción en vivo descartada (no se pudo convertir el audio); se usará el archivo");

} // namespace

struct LiveTranscriber::Session {
    std::mutex resultsLock;
    std::vector<WhisperSegment> results;
    // Last: stopped before the results it writes to go away.
    std::unique_ptr<LiveRecognition> recognition;
};

std::shared_ptr<LiveTranscriber> LiveTranscriber::make(std::shared_ptr<LiveRecognizer> recognizer)
{
    return std::shared_ptr<LiveTranscriber>(new LiveTranscriber(std::move(recognizer)));
}

LiveTranscriber::LiveTranscriber(std::shared_ptr<LiveRecognizer> recognizer) : m_recognizer(std::move(recognizer)) {}

LiveTranscriber::~LiveTranscriber()
{
    // No lock is needed: the tasks of begin and finish hold a shared_ptr to this object, so
    // neither can still be running here.
    if (m_session)
        m_session->recognition->cancel();
}

void LiveTranscriber::setOnSegment(SegmentCallback callback)
{
    std::lock_guard guard(m_lock);
    m_onSegment = std::move(callback);
}

// The caller holds m_lock. A session already running is left as it is and is cancelled by the
// destructor.
void LiveTranscriber::abandon(bool log)
{
    if (log && !m_abandoned)
        logWarning(unconvertible);
    m_abandoned = true;
    m_pending.clear();
}

void LiveTranscriber::append(const PcmBuffer& buffer)
{
    std::lock_guard guard(m_lock);
    if (m_abandoned)
        return;
    auto copy = buffer.deepCopy();
    if (!copy) {
        abandon(true);
        return;
    }
    if (m_session) {
        feed(*copy, *m_session);
        return;
    }
    m_pendingFrames += copy->frameLength();
    const double rate = copy->format().sampleRate;
    m_pending.push_back(std::move(*copy));
    // At 16 kHz, 9,600,000 frames are exactly 600 s and still held; one frame more gives up.
    if (rate > 0 && double(m_pendingFrames) / rate > longestPending)
        abandon(false);
}

// The caller holds m_lock. The session is a parameter because start feeds the held audio before
// m_session is set.
void LiveTranscriber::feed(const PcmBuffer& buffer, Session& session)
{
    if (m_abandoned)
        return;
    // The recogniser takes the writer's own format; nothing else reaches here
    // from a writer, so anything else is audio we cannot use.
    if (buffer.format() != PCMFileWriter::targetFormat()) {
        abandon(true);
        return;
    }
    if (buffer.frameLength() == 0)
        return;
    const float* samples = buffer.floatChannel(0);
    session.recognition->feed(std::vector<float>(samples, samples + buffer.frameLength()));
}

std::vector<float> LiveTranscriber::pendingSamples(double seconds)
{
    std::lock_guard guard(m_lock);
    size_t first = m_pending.size();
    qint64 frames = 0;
    // Walks back over whole buffers, so the result may run over: for 10 s in buffers of 4096
    // frames, 39 give 9.98 s and a 40th is taken, making 10.24 s.
    while (first > 0 && double(frames) / assumedRate < seconds) {
        --first;
        frames += m_pending[first].frameLength();
    }
    std::vector<float> samples;
    samples.reserve(size_t(frames));
    for (size_t i = first; i < m_pending.size(); ++i) {
        const float* channel = m_pending[i].floatChannel(0);
        samples.insert(samples.end(), channel, channel + m_pending[i].frameLength());
    }
    return samples;
}

QFuture<bool> LiveTranscriber::begin(const QLocale& locale)
{
    return QtConcurrent::run([self = shared_from_this(), locale] { return self->start(locale); });
}

bool LiveTranscriber::start(const QLocale& locale)
{
    // Takes m_lock itself, so it must be called with the lock free.
    auto giveUp = [this] {
        std::lock_guard guard(m_lock);
        abandon(false);
        return false;
    };
    SegmentCallback onSegment;
    {
        // Nothing would be taken: spare loading a model.
        std::lock_guard guard(m_lock);
        if (m_abandoned || m_finished)
            return false;
        onSegment = m_onSegment;
    }
    const auto language = m_recognizer->supportedLanguage(locale);
    if (!language || !m_recognizer->isInstalled(*language))
        return giveUp();

    auto session = std::make_shared<Session>();
    Session* target = session.get();
    // The raw pointer stays valid because the Session owns the recognition that calls this. The
    // listener runs after resultsLock is released.
    session->recognition = m_recognizer->start(*language, [target, onSegment](const WhisperSegment& segment) {
        {
            std::lock_guard guard(target->resultsLock);
            target->results.push_back(segment);
        }
        if (onSegment)
            onSegment(segment);
    });
    if (!session->recognition)
        return giveUp();

    std::unique_lock guard(m_lock);
    // Checked again: while the model loaded without the lock, append may have given up or finish
    // may have been called.
    if (m_abandoned || m_finished) {
        guard.unlock();
        session->recognition->cancel();
        return false;
    }
    // Held under the lock, so later appends queue behind the held audio.
    for (const PcmBuffer& held : m_pending) {
        feed(held, *session);
        // Giving up has emptied m_pending, which this loop walks, so going on would use dead
        // iterators.
        if (m_abandoned)
            break;
    }
    m_pending.clear();
    m_session = std::move(session);
    return true;
}

QFuture<std::optional<std::vector<WhisperSegment>>> LiveTranscriber::finish()
{
    return QtConcurrent::run([self = shared_from_this()] { return self->end(); });
}

std::optional<std::vector<WhisperSegment>> LiveTranscriber::end()
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard guard(m_lock);
        m_finished = true;
        if (m_abandoned || !m_session)
            return std::nullopt;
        // The shared copy lets the wait below run without m_lock, so append is not blocked.
        session = m_session;
    }
    const auto finished = session->recognition->finish();
    if (!finished) {
        logWarning(QStringLiteral("la transcripción en vivo falló: ") + finished.error());
        return std::nullopt;
    }
    std::lock_guard guard(session->resultsLock);
    return session->results;
}

} // namespace kavu
