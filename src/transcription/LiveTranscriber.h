#pragma once

#include "platform/PcmBuffer.h"
#include "transcription/LiveRecognizer.h"
#include "transcription/WhisperSegment.h"

#include <QFuture>
#include <QLocale>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavu {

// Text of one track while the call runs. Audio from the track writer is held
// until the call's language is known and `begin` starts recognition; the
// held audio goes first, so the start of the call is not lost.
class LiveTranscriber : public std::enable_shared_from_this<LiveTranscriber> {
public:
    using SegmentCallback = std::function<void(const WhisperSegment&)>;

    // Held audio beyond this gives live text up rather than grow memory.
    static constexpr double longestPending = 600;

    static std::shared_ptr<LiveTranscriber> make(std::shared_ptr<LiveRecognizer> recognizer);
    ~LiveTranscriber();

    LiveTranscriber(const LiveTranscriber&) = delete;
    LiveTranscriber& operator=(const LiveTranscriber&) = delete;

    // Any thread, in practice the track writer's queue; returns at once.
    // Buffers are in the writer's format.
    void append(const PcmBuffer& buffer);

    // The newest held audio, at least `seconds` long when that much is held,
    // in time order; empty when nothing is held. Assumes 16 kHz.
    std::vector<float> pendingSamples(double seconds);

    // True once recognition runs and has the held audio; false when live
    // text of this track is given up.
    QFuture<bool> begin(const QLocale& locale);

    // Ends the input and returns every segment; none when there is no usable
    // result.
    QFuture<std::optional<std::vector<WhisperSegment>>> finish();

    // Called from the recogniser's thread for each segment. Set before
    // `begin`; read when recognition starts.
    void setOnSegment(SegmentCallback callback);

private:
    struct Session;

    explicit LiveTranscriber(std::shared_ptr<LiveRecognizer> recognizer);

    bool start(const QLocale& locale);
    std::optional<std::vector<WhisperSegment>> end();
    void abandon(bool log);
    void feed(const PcmBuffer& buffer, Session& session);

    const std::shared_ptr<LiveRecognizer> m_recognizer;

    std::mutex m_lock; // guards every field below
    std::vector<PcmBuffer> m_pending;
    qint64 m_pendingFrames = 0;
    std::shared_ptr<Session> m_session;
    bool m_abandoned = false;
    bool m_finished = false;
    SegmentCallback m_onSegment;
};

} // namespace kavu
