/*
 * Stands in for a sound server in tests, without touching real audio. A test fills the public
 * fields, passes the object as an AudioServer, and then plays the server's part through send(),
 * feed() and lose(). capture() and subscribe() hand out objects whose destructors reach back into
 * this one, so it must outlive them. One non-recursive mutex guards the shared state, so code that
 * runs while it is held must not call a method that locks it again.
 */
#pragma once

#include "platform/AudioServer.h"

#include <QStringList>

#include <map>
#include <mutex>

namespace kavu {

// A sound server that answers what a test set, records the captures asked
// of it and lets the test feed, lose and count them.
class FakeAudioServer final : public AudioServer {
public:
    // Shared between the `captures` list and the Stream, so a test can still inspect it after the
    // stream is gone.
    struct Capture {
        QString source;
        PcmFormat format;
        CaptureCallbacks callbacks;
        bool running = true;
    };

    class Stream final : public CaptureStream {
    public:
        Stream(FakeAudioServer& server, std::shared_ptr<Capture> capture) : m_server(server), m_capture(std::move(capture)) {}
        ~Stream() override
        {
            std::lock_guard lock(m_server.mutex);
            // Destroying the stream is what stops a capture; its record stays in `captures`.
            m_capture->running = false;
        }

    private:
        FakeAudioServer& m_server;
        std::shared_ptr<Capture> m_capture;
    };

    // Owning this object keeps the subscription alive; destroying it removes the callback.
    class Subscription final : public AudioSubscription {
    public:
        Subscription(FakeAudioServer& server, int id) : m_server(server), m_id(id) {}
        ~Subscription() override
        {
            std::lock_guard lock(m_server.mutex);
            m_server.subscribers.erase(m_id);
        }

    private:
        FakeAudioServer& m_server;
        int m_id;
    };

    std::expected<std::vector<RecordingClient>, AudioServerError> recordingClients() override
    {
        std::lock_guard lock(mutex);
        // A set error wins over `clients`, whatever that holds.
        if (clientsError)
            return std::unexpected(*clientsError);
        return clients;
    }

    std::expected<QString, AudioServerError> defaultSourceName() override
    {
        std::lock_guard lock(mutex);
        // An empty name stands for a server with no default input, reported as an error rather
        // than as an empty result.
        if (defaultSource.isEmpty())
            return std::unexpected(AudioServerError{QStringLiteral("Leer entrada predeterminada"), 5});
        return defaultSource;
    }

    std::expected<QString, AudioServerError> defaultSinkMonitorName() override
    {
        std::lock_guard lock(mutex);
        if (defaultMonitor.isEmpty())
            return std::unexpected(AudioServerError{QStringLiteral("Leer salida predeterminada"), 5});
        return defaultMonitor;
    }

    std::expected<AudioSourceInfo, AudioServerError> source(const QString& name) override
    {
        std::lock_guard lock(mutex);
        for (const auto& s : sources)
            if (s.name == name)
                return s;
        return std::unexpected(AudioServerError{QStringLiteral("Leer fuente de sonido"), 5});
    }

    std::expected<std::unique_ptr<CaptureStream>, AudioServerError>
    capture(const QString& sourceName, const PcmFormat& format, CaptureCallbacks callbacks) override
    {
        std::lock_guard lock(mutex);
        // Counts down: with 2, the next two calls fail and the third succeeds. A failed call
        // leaves no record in `captures`.
        if (failCaptures > 0) {
            --failCaptures;
            return std::unexpected(AudioServerError{QStringLiteral("Iniciar grabación"), 3});
        }
        auto capture = std::make_shared<Capture>(Capture{sourceName, format, std::move(callbacks)});
        captures.push_back(capture);
        return std::make_unique<Stream>(*this, capture);
    }

    std::unique_ptr<AudioSubscription> subscribe(std::function<void(AudioServerEvent)> onEvent) override
    {
        std::lock_guard lock(mutex);
        // Ids are not reused, so a subscription that ends late cannot remove a newer one.
        const int id = nextSubscriber++;
        subscribers.emplace(id, std::move(onEvent));
        return std::make_unique<Subscription>(*this, id);
    }

    // Test controls. ------------------------------------------------------

    void send(AudioServerEvent event)
    {
        // The callbacks run with the mutex held, so none is running once a Subscription's
        // destructor has returned. A callback must therefore not call the server's locking methods
        // or drop a subscription.
        std::lock_guard lock(mutex);
        for (auto& [id, onEvent] : subscribers)
            onEvent(event);
    }

    // The newest capture, running or stopped; null when none was started.
    std::shared_ptr<Capture> lastCapture()
    {
        std::lock_guard lock(mutex);
        return captures.empty() ? nullptr : captures.back();
    }

    int runningCaptures()
    {
        std::lock_guard lock(mutex);
        int running = 0;
        // Stopped captures stay in the list, so its size would count too many.
        for (const auto& c : captures)
            running += c->running ? 1 : 0;
        return running;
    }

    // Feeds a running capture, as the server's thread would.
    static void feed(Capture& capture, PcmBuffer buffer)
    {
        // A buffer for a stopped capture is dropped. No lock is held here, so the callback may
        // call the server.
        if (capture.running && capture.callbacks.onBuffer)
            capture.callbacks.onBuffer(std::move(buffer));
    }

    // The capture's device went away.
    void lose(Capture& capture)
    {
        {
            // The lock ends before onLost runs, because that callback may destroy its stream,
            // whose destructor takes the same mutex.
            std::lock_guard lock(mutex);
            capture.running = false;
        }
        if (capture.callbacks.onLost)
            capture.callbacks.onLost();
    }

    // Public so that a test can hold it while changing the fields below as other threads use the
    // server.
    std::mutex mutex;
    std::vector<RecordingClient> clients;
    std::optional<AudioServerError> clientsError;
    QString defaultSource;
    QString defaultMonitor;
    std::vector<AudioSourceInfo> sources;
    int failCaptures = 0;
    std::vector<std::shared_ptr<Capture>> captures;
    std::map<int, std::function<void(AudioServerEvent)>> subscribers;
    int nextSubscriber = 0;
};

} // namespace kavu
