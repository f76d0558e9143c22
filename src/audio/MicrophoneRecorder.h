#pragma once

#include "CaptureError.h"
#include "PCMFileWriter.h"
#include "platform/AudioServer.h"

#include <QDateTime>
#include <QObject>

#include <expected>
#include <memory>
#include <optional>

namespace kavu {

// Captures the user's side of a call from one input source into `mic.wav`,
// aligned to the recording's shared start. When the source goes away or the
// default input changes, it restarts on its own and keeps writing the same
// file; the writer turns the pause into silence. Lives on the main thread.
class MicrophoneRecorder : public QObject {
    Q_OBJECT
public:
    explicit MicrophoneRecorder(AudioServer& server, WriterClocks clocks = {}, QObject* parent = nullptr);
    ~MicrophoneRecorder() override;

    // `device`: the source the call application records from, or none for the
    // default input. `live` receives every written buffer.
    std::expected<void, CaptureError> start(const QString& path, const QDateTime& alignedTo,
                                            std::optional<QString> device, PCMFileWriter::Tee live = {});
    // Stops capturing and closes the track, after everything captured is on
    // disk. Harmless twice.
    void stop();

    bool writeFailed() const { return m_writeFailed; }
    bool restartFailed() const { return m_restartFailed; }
    // Seconds of the track so far whose buffers carried sound; 0 when idle.
    double secondsWithSound() const { return m_writer ? m_writer->secondsWithSound() : 0; }
    // The requested source; cleared once it could not be used.
    const std::optional<QString>& device() const { return m_device; }
    bool isCapturing() const { return m_stream != nullptr; }
    QString currentSource() const { return m_currentSource; }

private:
    std::expected<void, CaptureError> startEngine();
    void onServerEvent(AudioServerEvent event);
    void onStreamLost(quint64 generation);
    void restart();

    AudioServer& m_server;
    WriterClocks m_clocks;
    std::shared_ptr<PCMFileWriter> m_writer;
    std::unique_ptr<AudioSubscription> m_subscription;
    std::unique_ptr<CaptureStream> m_stream;
    std::optional<QString> m_device;
    QString m_currentSource;
    quint64 m_generation = 0;
    bool m_writeFailed = false;
    bool m_restartFailed = false;
};

} // namespace kavu
