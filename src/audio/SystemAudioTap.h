#pragma once

#include "CaptureError.h"
#include "PCMFileWriter.h"
#include "platform/AudioServer.h"

#include <QDateTime>

#include <atomic>
#include <expected>
#include <memory>

namespace kavu {

class SerialQueue;

// Captures the other side of a call: what the computer plays, from the
// monitor of the default output, into `system.wav`, aligned to the
// recording's shared start. When the default output changes, capture moves
// to the new one and goes on into the same file.
class SystemAudioTap {
public:
    explicit SystemAudioTap(AudioServer& server, WriterClocks clocks = {});
    ~SystemAudioTap();

    SystemAudioTap(const SystemAudioTap&) = delete;
    SystemAudioTap& operator=(const SystemAudioTap&) = delete;

    // Blocks until capture runs or failed; a failure leaves nothing running.
    std::expected<void, CaptureError> start(const QString& path, const QDateTime& alignedTo,
                                            PCMFileWriter::Tee live = {});
    // Stops and closes the track after everything captured is on disk.
    void stop();

    // Seconds of the track so far whose buffers carried sound; 0 when idle.
    double secondsWithSound();

    // Read after stop(). Callbacks with a peak of 0 mean the output was silent.
    float peakLevel() const { return m_peakLevel.load(); }
    int callbackCount() const { return m_callbackCount.load(); }
    qint64 frameCount() const { return m_frameCount.load(); }
    bool writeFailed() const { return m_writeFailed; }
    bool rebuildFailed() const { return m_rebuildFailed; }
    // The monitor source now captured; empty when none.
    QString currentSource() const;

private:
    std::expected<void, CaptureError> startAggregate();
    void onOutputChange(std::optional<quint64> lostGeneration);
    void teardown();

    AudioServer& m_server;
    WriterClocks m_clocks;
    // Touched on the control queue only.
    bool m_active = false;
    std::shared_ptr<PCMFileWriter> m_writer;
    std::unique_ptr<CaptureStream> m_stream;
    std::unique_ptr<AudioSubscription> m_subscription;
    QString m_monitor;
    quint64 m_generation = 0;
    bool m_writeFailed = false;
    bool m_rebuildFailed = false;
    // Written on the server's thread, read after stop().
    std::atomic<int> m_callbackCount{0};
    std::atomic<qint64> m_frameCount{0};
    std::atomic<float> m_peakLevel{0};
    // Last, so it is joined before the fields its work uses go away.
    std::unique_ptr<SerialQueue> m_control;
};

} // namespace kavu
