#pragma once

#include "platform/AudioServer.h"

#include <QString>

#include <map>
#include <mutex>

struct pa_threaded_mainloop;
struct pa_context;

namespace kavu {

// The sound server through the PulseAudio client API, which PulseAudio and
// PipeWire both serve. Connects on first use and again after a lost
// connection; the server's address comes from the environment as for every
// client (PULSE_SERVER, else the user's runtime folder).
class PulseAudioServer final : public AudioServer {
public:
    PulseAudioServer();
    ~PulseAudioServer() override;

    std::expected<std::vector<RecordingClient>, AudioServerError> recordingClients() override;
    std::expected<QString, AudioServerError> defaultSourceName() override;
    std::expected<QString, AudioServerError> defaultSinkMonitorName() override;
    std::expected<AudioSourceInfo, AudioServerError> source(const QString& name) override;
    std::expected<std::unique_ptr<CaptureStream>, AudioServerError>
    capture(const QString& sourceName, const PcmFormat& format, CaptureCallbacks callbacks) override;
    std::unique_ptr<AudioSubscription> subscribe(std::function<void(AudioServerEvent)> onEvent) override;

    // Used by the server's callbacks.
    struct Shared;

private:
    // Holds the loop's lock when it returns a value.
    std::expected<void, AudioServerError> connectLocked();

    std::shared_ptr<Shared> m_shared;
};

} // namespace kavu
