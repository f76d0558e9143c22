#pragma once

#include "platform/PcmBuffer.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace kavu {

// A failed call to the sound server: what was tried, in Spanish, and the
// server's error code.
struct AudioServerError {
    QString operation;
    int status = 0;

    // "<operation> falló (código <status>)", in the interface language.
    QString description() const;
};

// A stream recording from one of the server's sources, with the properties
// its application gave the server.
struct RecordingClient {
    quint32 index = 0;
    QString binary;          // the process's binary name, e.g. "zoom"
    QString applicationName;
    QString applicationId;
    qint64 processId = 0;
    QString sourceName;
    bool sourceIsMonitor = false; // records what a sink plays, not an input
    bool corked = false;          // paused

    // Capturing from an input right now.
    bool isRunningInput() const { return !corked && !sourceIsMonitor; }
};

struct AudioSourceInfo {
    QString name;
    int sampleRate = 0;
    int channels = 0;
    bool isMonitor = false;
};

// What changed on the server; sent on the server's own thread.
enum class AudioServerEvent { defaultsChanged, sourcesChanged, sinksChanged, connectionLost };

// A running record stream; stopping it is destroying it. No callback runs
// once the destructor has returned.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
};

struct CaptureCallbacks {
    // Each block of captured audio, copied, on the server's thread.
    std::function<void(PcmBuffer)> onBuffer;
    // The stream ended without being stopped (its device went away).
    std::function<void()> onLost;
};

class AudioSubscription {
public:
    virtual ~AudioSubscription() = default;
};

// The sound server as the recorders and the call detector use it. Calls
// block until the server answered; they must not be made from the server's
// thread (from inside a callback).
class AudioServer {
public:
    virtual ~AudioServer() = default;

    virtual std::expected<std::vector<RecordingClient>, AudioServerError> recordingClients() = 0;
    virtual std::expected<QString, AudioServerError> defaultSourceName() = 0;
    // The source that carries what the default sink plays.
    virtual std::expected<QString, AudioServerError> defaultSinkMonitorName() = 0;
    virtual std::expected<AudioSourceInfo, AudioServerError> source(const QString& name) = 0;

    // Records float32 interleaved audio of `format`'s rate and channels from
    // the named source. The stream stays on that source: when it goes away
    // the stream is lost rather than moved.
    virtual std::expected<std::unique_ptr<CaptureStream>, AudioServerError>
    capture(const QString& sourceName, const PcmFormat& format, CaptureCallbacks callbacks) = 0;

    virtual std::unique_ptr<AudioSubscription> subscribe(std::function<void(AudioServerEvent)> onEvent) = 0;
};

} // namespace kavu
