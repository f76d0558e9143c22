/*
 * Talks to the sound server over one PulseAudio context that runs on its own threaded main loop.
 * Each query takes the loop lock, has connectLocked() bring up the context, starts an asynchronous
 * operation and sleeps in await() until a callback on the loop's thread has filled a reply on the
 * caller's stack. Events travel the other way, from onSubscription() and onContextState() through
 * Shared::notify() to the subscribers. Streams and subscriptions keep Shared alive but not the
 * loop inside it, so capture streams must be destroyed before the server.
 */
#include "PulseAudioServer.h"

#include "foundation/AppLanguage.h"

#include <utility>
#include <pulse/pulseaudio.h>

#include <map>

namespace kavu {

// PA_ERR_INVALID is 3, so a failed "Crear grabación" reads "Crear grabación falló (código 3)"
// before translation.
QString AudioServerError::description() const
{
    return kavu::tr("%1 falló (código %2)").arg(operation).arg(status);
}

// The context and the two flags are touched only under the loop lock, which PulseAudio also holds
// while it runs callbacks. The subscriber table has a mutex of its own, so a subscription can be
// dropped without the loop.
struct PulseAudioServer::Shared {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::mutex subscribersMutex;
    std::map<int, std::function<void(AudioServerEvent)>> subscribers;
    int nextSubscriber = 0;
    // A connection failed or was lost since the last one came up.
    bool wasDown = false;
    // The current context reached the ready state: only its end is a loss.
    bool connected = false;

    // Callbacks run with subscribersMutex held, on the loop's thread or, from connectLocked(), on
    // the thread that asked for the connection. A callback must therefore not subscribe, drop a
    // subscription or query the server itself: the first two need this same mutex, and a query
    // waits for the loop.
    void notify(AudioServerEvent event)
    {
        std::lock_guard lock(subscribersMutex);
        for (auto& [id, onEvent] : subscribers)
            onEvent(event);
    }
};

namespace {

using Shared = PulseAudioServer::Shared;

// Holds the loop lock for a scope. It is for threads other than the loop's own, whose callbacks
// already run with the lock held.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

// Pairs the operation's name with the context's last error. Call it before anything else is done
// with that context, since a later call can replace the error; without a context it reports a
// refused connection.
AudioServerError failure(const char* operation, pa_context* context)
{
    return AudioServerError{kavu::tr(operation), context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED};
}

// Waits, with the loop locked, until the server has answered.
void await(pa_threaded_mainloop* loop, pa_operation* operation)
{
    // Null means the request was not started: no callback will come, and the reply stays as it was
    // initialised.
    if (!operation)
        return;
    // The wait releases the loop lock while it sleeps and takes it back before returning. Signals
    // meant for other threads wake it too, so the state is checked again each time. If the
    // connection ends, onContextState() signals and the cancelled operation is no longer running.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(operation);
}

QString property(pa_proplist* list, const char* key)
{
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

template <typename T>
struct ListReply {
    pa_threaded_mainloop* loop = nullptr;
    std::vector<T> items;
    int error = 0;
    bool done = false;
};

// Whatever the new state, the signal at the end wakes connectLocked() and await(), which would
// otherwise sleep through a failure. A loss is announced once per connection, because the exchange
// clears the flag that only a successful connectLocked() sets.
void onContextState(pa_context* context, void* data)
{
    auto* shared = static_cast<Shared*>(data);
    const auto state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        // An attempt that never connected loses nothing: reporting it would
        // have every subscriber that reads again try, and fail, once more.
        if (shared->context == context && std::exchange(shared->connected, false)) {
            shared->wasDown = true;
            shared->notify(AudioServerEvent::connectionLost);
        }
    }
    pa_threaded_mainloop_signal(shared->loop, 0);
}

void onSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data)
{
    auto* shared = static_cast<Shared*>(data);
    // The mask keeps the kind of object and drops what happened to it: a changed source arrives as
    // 0x11 and is compared as 0x01. New, changed and removed sources thus all become
    // sourcesChanged.
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
    case PA_SUBSCRIPTION_EVENT_SERVER: shared->notify(AudioServerEvent::defaultsChanged); break;
    case PA_SUBSCRIPTION_EVENT_SOURCE: shared->notify(AudioServerEvent::sourcesChanged); break;
    case PA_SUBSCRIPTION_EVENT_SINK: shared->notify(AudioServerEvent::sinksChanged); break;
    default: break;
    }
}

class PulseCaptureStream final : public CaptureStream {
public:
    PulseCaptureStream(std::shared_ptr<Shared> shared, pa_stream* stream, PcmFormat format, CaptureCallbacks callbacks)
        : m_shared(std::move(shared)), m_stream(stream), m_format(format), m_callbacks(std::move(callbacks))
    {
    }

    ~PulseCaptureStream() override
    {
        // Under the lock no callback can be halfway through, and once cleared none can start later
        // with a pointer to this object. Clearing them before the disconnect also keeps a
        // deliberate close from being reported through onLost.
        LoopLock lock(m_shared->loop);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }

    // Empties everything readable in one go. Each block is copied while the peeked bytes are still
    // valid, then dropped; a drop may only follow a peek that returned a length, so the empty case
    // leaves without one. At 8 bytes a frame, 32768 bytes become 4096 frames.
    static void onRead(pa_stream* stream, size_t, void* data)
    {
        auto* self = static_cast<PulseCaptureStream*>(data);
        const auto frameBytes = size_t(self->m_format.bytesPerFrame());
        while (pa_stream_readable_size(stream) > 0) {
            const void* bytes = nullptr;
            size_t length = 0;
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
                return;
            // No bytes with a length is a hole in the server's buffer; the
            // writer closes holes with silence by their timing.
            if (bytes && self->m_callbacks.onBuffer) {
                const void* const planes[] = {bytes};
                if (auto copy = PcmBuffer::copyOf(self->m_format, planes, quint32(length / frameBytes)))
                    self->m_callbacks.onBuffer(std::move(*copy));
            }
            pa_stream_drop(stream);
        }
    }

    static void onState(pa_stream* stream, void* data)
    {
        auto* self = static_cast<PulseCaptureStream*>(data);
        const auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            self->m_ready = true;
        // A failure before the stream was ever ready is returned by capture() as an error, so only
        // a stream that had been ready reports a loss, and only once.
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->m_ready && !self->m_lost) {
            self->m_lost = true;
            if (self->m_callbacks.onLost)
                self->m_callbacks.onLost();
        }
        pa_threaded_mainloop_signal(self->m_shared->loop, 0);
    }

    bool m_ready = false;

private:
    std::shared_ptr<Shared> m_shared;
    pa_stream* m_stream;
    PcmFormat m_format;
    CaptureCallbacks m_callbacks;
    bool m_lost = false;
};

// Keeps one callback registered for as long as it lives. The destructor waits for a notification
// in progress, so after it the callback is not running and will not run again. It touches only the
// mutex and the table, and so may outlive the server.
class PulseSubscription final : public AudioSubscription {
public:
    PulseSubscription(std::shared_ptr<Shared> shared, int id) : m_shared(std::move(shared)), m_id(id) {}
    ~PulseSubscription() override
    {
        std::lock_guard lock(m_shared->subscribersMutex);
        m_shared->subscribers.erase(m_id);
    }

private:
    std::shared_ptr<Shared> m_shared;
    int m_id;
};

} // namespace

PulseAudioServer::PulseAudioServer()
    : m_shared(std::make_shared<Shared>())
{
    m_shared->loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_shared->loop, "kavu.pulse");
    pa_threaded_mainloop_start(m_shared->loop);
}

PulseAudioServer::~PulseAudioServer()
{
    {
        // The context is taken down under the lock, but the stop comes after this scope: it waits
        // for the loop's thread, which could not finish while this thread held the lock. Clearing
        // the callbacks first keeps the disconnect from being announced as connectionLost.
        LoopLock lock(m_shared->loop);
        if (m_shared->context) {
            pa_context_set_state_callback(m_shared->context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_shared->context, nullptr, nullptr);
            pa_context_disconnect(m_shared->context);
            pa_context_unref(m_shared->context);
            m_shared->context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(m_shared->loop);
    pa_threaded_mainloop_free(m_shared->loop);
}

// Returns at once on a ready context, joins an attempt already under way, and otherwise replaces a
// dead context and waits for the new one. The loop lock must be held on entry and is held again on
// return, whatever the result, though the waits let it go in between.
std::expected<void, AudioServerError> PulseAudioServer::connectLocked()
{
    Shared& s = *m_shared;
    if (s.context) {
        const auto state = pa_context_get_state(s.context);
        if (state == PA_CONTEXT_READY)
            return {};
        // Because waiting releases the lock, a second thread can arrive here while the first is
        // still connecting. It waits for that same attempt instead of opening another connection.
        if (PA_CONTEXT_IS_GOOD(state)) {
            while (PA_CONTEXT_IS_GOOD(pa_context_get_state(s.context))
                   && pa_context_get_state(s.context) != PA_CONTEXT_READY)
                pa_threaded_mainloop_wait(s.loop);
            if (pa_context_get_state(s.context) == PA_CONTEXT_READY)
                return {};
        }
        // A lost connection: start over.
        s.wasDown = true;
        pa_context_set_state_callback(s.context, nullptr, nullptr);
        pa_context_set_subscribe_callback(s.context, nullptr, nullptr);
        pa_context_unref(s.context);
        s.context = nullptr;
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Kavu");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "local.kavu.Kavu");
    s.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(s.loop), "Kavu", properties);
    pa_proplist_free(properties);
    if (!s.context)
        return std::unexpected(AudioServerError{kavu::tr("Conectar con el servidor de sonido"), PA_ERR_INTERNAL});
    // Set before connecting, because this callback sends the signals that the wait below depends
    // on.
    pa_context_set_state_callback(s.context, &onContextState, &s);
    // Never start a sound server of our own: the desktop runs one or none.
    if (pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        s.wasDown = true;
        return std::unexpected(failure("Conectar con el servidor de sonido", s.context));
    }
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(s.context)) && pa_context_get_state(s.context) != PA_CONTEXT_READY)
        pa_threaded_mainloop_wait(s.loop);
    if (pa_context_get_state(s.context) != PA_CONTEXT_READY) {
        s.wasDown = true;
        return std::unexpected(failure("Conectar con el servidor de sonido", s.context));
    }
    // From here on the end of this context counts as a loss for onContextState(); attempts that
    // failed above are told only to the caller.
    s.connected = true;
    pa_context_set_subscribe_callback(s.context, &onSubscription, &s);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE
                                             | PA_SUBSCRIPTION_MASK_SINK);
    // Dropping the reference does not cancel the operation, and the events it turns on arrive
    // through onSubscription(), so there is nothing to wait for.
    if (pa_operation* op = pa_context_subscribe(s.context, mask, nullptr, nullptr))
        pa_operation_unref(op);
    // A server that came up late, or back, sends no event for what it already
    // has: subscribers read its defaults again.
    if (std::exchange(s.wasDown, false))
        s.notify(AudioServerEvent::defaultsChanged);
    return {};
}

// Reads the sources, then the recording streams, and joins the two by index, because a recording
// stream names its source only by number. With sources 3 and 7, a stream on 7 gets the name and
// monitor flag of 7.
std::expected<std::vector<RecordingClient>, AudioServerError> PulseAudioServer::recordingClients()
{
    LoopLock lock(m_shared->loop);
    if (auto connected = connectLocked(); !connected)
        return std::unexpected(connected.error());
    pa_context* context = m_shared->context;

    struct SourceEntry {
        quint32 index;
        QString name;
        bool isMonitor;
    };
    ListReply<SourceEntry> sources;
    sources.loop = m_shared->loop;
    await(m_shared->loop, pa_context_get_source_info_list(
                              context,
                              [](pa_context* c, const pa_source_info* info, int eol, void* data) {
                                  auto* reply = static_cast<ListReply<SourceEntry>*>(data);
                                  // The callback comes once per item with eol at 0, then a last
                                  // time with a positive eol, or with a negative one when the
                                  // query failed. The item may be read only in the first case.
                                  if (eol < 0)
                                      reply->error = pa_context_errno(c);
                                  else if (!eol)
                                      reply->items.push_back({info->index, QString::fromUtf8(info->name),
                                                              info->monitor_of_sink != PA_INVALID_INDEX});
                                  pa_threaded_mainloop_signal(reply->loop, 0);
                              },
                              &sources));
    // The state is checked as well as the error, since an operation cancelled by a lost connection
    // ends without its callback setting one.
    if (sources.error || pa_context_get_state(context) != PA_CONTEXT_READY)
        return std::unexpected(AudioServerError{kavu::tr("Leer fuentes de sonido"),
                                                sources.error ? sources.error : PA_ERR_CONNECTIONTERMINATED});
    std::map<quint32, SourceEntry> sourcesByIndex;
    for (const auto& entry : sources.items)
        sourcesByIndex.emplace(entry.index, entry);

    struct Pending {
        RecordingClient client;
        quint32 source;
    };
    ListReply<Pending> outputs;
    outputs.loop = m_shared->loop;
    await(m_shared->loop, pa_context_get_source_output_info_list(
                              context,
                              [](pa_context* c, const pa_source_output_info* info, int eol, void* data) {
                                  auto* reply = static_cast<ListReply<Pending>*>(data);
                                  if (eol < 0) {
                                      reply->error = pa_context_errno(c);
                                  } else if (!eol) {
                                      RecordingClient client;
                                      client.index = info->index;
                                      client.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
                                      client.applicationName = property(info->proplist, PA_PROP_APPLICATION_NAME);
                                      client.applicationId = property(info->proplist, PA_PROP_APPLICATION_ID);
                                      // An absent or non-numeric process id gives 0.
                                      client.processId = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID).toLongLong();
                                      client.corked = info->corked != 0;
                                      reply->items.push_back({client, info->source});
                                  }
                                  pa_threaded_mainloop_signal(reply->loop, 0);
                              },
                              &outputs));
    // A connection lost midway cancels the query; a partial list is no answer.
    if (outputs.error || pa_context_get_state(context) != PA_CONTEXT_READY)
        return std::unexpected(AudioServerError{kavu::tr("Leer grabaciones activas"),
                                                outputs.error ? outputs.error : PA_ERR_CONNECTIONTERMINATED});

    std::vector<RecordingClient> clients;
    for (auto& pending : outputs.items) {
        RecordingClient client = pending.client;
        // A source that appeared after the first list was read is not in the map; its stream is
        // still returned, with the source fields left as they were created.
        if (auto it = sourcesByIndex.find(pending.source); it != sourcesByIndex.end()) {
            client.sourceName = it->second.name;
            client.sourceIsMonitor = it->second.isMonitor;
        }
        clients.push_back(std::move(client));
    }
    return clients;
}

namespace {
struct ServerReply {
    pa_threaded_mainloop* loop = nullptr;
    QString defaultSource;
    QString defaultSink;
    bool answered = false;
};

// The server's default input and output names; `answered` is false when the
// query failed. The loop lock must be held.
ServerReply queryServerInfo(pa_threaded_mainloop* loop, pa_context* context)
{
    ServerReply reply;
    reply.loop = loop;
    await(loop, pa_context_get_server_info(
                    context,
                    [](pa_context*, const pa_server_info* info, void* data) {
                        auto* r = static_cast<ServerReply*>(data);
                        // Failure arrives as a null info and leaves `answered` false. A server
                        // that replies without a default gives an empty name, which the callers
                        // turn into PA_ERR_NOENTITY.
                        if (info) {
                            r->answered = true;
                            r->defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
                            r->defaultSink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
                        }
                        pa_threaded_mainloop_signal(r->loop, 0);
                    },
                    &reply));
    return reply;
}
} // namespace

std::expected<QString, AudioServerError> PulseAudioServer::defaultSourceName()
{
    LoopLock lock(m_shared->loop);
    if (auto connected = connectLocked(); !connected)
        return std::unexpected(connected.error());
    const ServerReply reply = queryServerInfo(m_shared->loop, m_shared->context);
    if (!reply.answered)
        return std::unexpected(failure("Leer entrada predeterminada", m_shared->context));
    if (reply.defaultSource.isEmpty())
        return std::unexpected(AudioServerError{kavu::tr("Leer entrada predeterminada"), PA_ERR_NOENTITY});
    return reply.defaultSource;
}

// Needs two round trips: the server gives the default output's name, and that output gives the
// name of the source that carries what it plays.
std::expected<QString, AudioServerError> PulseAudioServer::defaultSinkMonitorName()
{
    LoopLock lock(m_shared->loop);
    if (auto connected = connectLocked(); !connected)
        return std::unexpected(connected.error());
    const ServerReply reply = queryServerInfo(m_shared->loop, m_shared->context);
    if (!reply.answered || reply.defaultSink.isEmpty())
        return std::unexpected(AudioServerError{kavu::tr("Leer salida predeterminada"),
                                                reply.answered ? PA_ERR_NOENTITY : pa_context_errno(m_shared->context)});
    struct SinkReply {
        pa_threaded_mainloop* loop = nullptr;
        QString monitor;
        int error = 0;
    } sink;
    sink.loop = m_shared->loop;
    const QByteArray name = reply.defaultSink.toUtf8();
    await(m_shared->loop, pa_context_get_sink_info_by_name(
                              m_shared->context, name.constData(),
                              [](pa_context* c, const pa_sink_info* info, int eol, void* data) {
                                  auto* r = static_cast<SinkReply*>(data);
                                  if (eol < 0)
                                      r->error = pa_context_errno(c);
                                  else if (!eol && info->monitor_source_name)
                                      r->monitor = QString::fromUtf8(info->monitor_source_name);
                                  pa_threaded_mainloop_signal(r->loop, 0);
                              },
                              &sink));
    if (sink.monitor.isEmpty())
        return std::unexpected(AudioServerError{kavu::tr("Leer salida predeterminada"), sink.error ? sink.error : PA_ERR_NOENTITY});
    return sink.monitor;
}

std::expected<AudioSourceInfo, AudioServerError> PulseAudioServer::source(const QString& name)
{
    LoopLock lock(m_shared->loop);
    if (auto connected = connectLocked(); !connected)
        return std::unexpected(connected.error());
    ListReply<AudioSourceInfo> reply;
    reply.loop = m_shared->loop;
    const QByteArray bytes = name.toUtf8();
    await(m_shared->loop, pa_context_get_source_info_by_name(
                              m_shared->context, bytes.constData(),
                              [](pa_context* c, const pa_source_info* info, int eol, void* data) {
                                  auto* r = static_cast<ListReply<AudioSourceInfo>*>(data);
                                  if (eol < 0) {
                                      r->error = pa_context_errno(c);
                                  } else if (!eol) {
                                      r->items.push_back({QString::fromUtf8(info->name), int(info->sample_spec.rate),
                                                          int(info->sample_spec.channels),
                                                          info->monitor_of_sink != PA_INVALID_INDEX});
                                  }
                                  pa_threaded_mainloop_signal(r->loop, 0);
                              },
                              &reply));
    if (reply.items.empty())
        return std::unexpected(AudioServerError{kavu::tr("Leer fuente de sonido"), reply.error ? reply.error : PA_ERR_NOENTITY});
    return reply.items.front();
}

std::expected<std::unique_ptr<CaptureStream>, AudioServerError>
PulseAudioServer::capture(const QString& sourceName, const PcmFormat& format, CaptureCallbacks callbacks)
{
    // Only the rate and channel count of the request are used: blocks arrive as 32-bit floats
    // whatever sample type was asked for.
    const PcmFormat streamFormat{format.sampleRate, format.channels, SampleType::float32, true};
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(format.sampleRate), uint8_t(format.channels)};
    if (!pa_sample_spec_valid(&spec))
        return std::unexpected(AudioServerError{kavu::tr("Crear grabación"), PA_ERR_INVALID});

    LoopLock lock(m_shared->loop);
    if (auto connected = connectLocked(); !connected)
        return std::unexpected(connected.error());
    pa_stream* stream = pa_stream_new(m_shared->context, "Kavu", &spec, nullptr);
    if (!stream)
        return std::unexpected(failure("Crear grabación", m_shared->context));
    auto capture = std::make_unique<PulseCaptureStream>(m_shared, stream, streamFormat, std::move(callbacks));
    // The callbacks get the object's heap address, which stays the same when the unique_ptr is
    // moved out to the caller.
    pa_stream_set_state_callback(stream, &PulseCaptureStream::onState, capture.get());
    pa_stream_set_read_callback(stream, &PulseCaptureStream::onRead, capture.get());

    // About 4096 frames a block, like a capture tap.
    pa_buffer_attr attributes{};
    // The largest value lets the server pick the limit. The fragment size is in bytes: 4096 frames
    // of 8 bytes make 32768.
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(4096 * streamFormat.bytesPerFrame());
    const QByteArray device = sourceName.toUtf8();
    // The first flag lets the server adjust the device's latency to the fragment size; the second
    // pins the stream to the source it was opened on.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream, device.constData(), &attributes, flags) < 0) {
        // The error is read before the teardown can replace it. The stream's destructor takes the
        // loop lock itself, so the lock is given up around the reset, then retaken because the
        // guard above unlocks it on return.
        const AudioServerError error = failure("Iniciar grabación", m_shared->context);
        pa_threaded_mainloop_unlock(m_shared->loop);
        capture.reset();
        pa_threaded_mainloop_lock(m_shared->loop);
        return std::unexpected(error);
    }
    while (pa_stream_get_state(stream) == PA_STREAM_CREATING)
        pa_threaded_mainloop_wait(m_shared->loop);
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        const AudioServerError error = failure("Iniciar grabación", m_shared->context);
        pa_threaded_mainloop_unlock(m_shared->loop);
        capture.reset();
        pa_threaded_mainloop_lock(m_shared->loop);
        return std::unexpected(error);
    }
    // The loop runs on as soon as the guard unlocks, so onBuffer can be called before the caller
    // has stored the stream.
    return std::unique_ptr<CaptureStream>(std::move(capture));
}

// Registers before connecting, so that a defaultsChanged sent by connectLocked() after an earlier
// failure reaches the new subscriber too. The mutex is released in between, because that
// notification takes it again. A failed connection still yields a valid subscription.
std::unique_ptr<AudioSubscription> PulseAudioServer::subscribe(std::function<void(AudioServerEvent)> onEvent)
{
    int id = 0;
    {
        std::lock_guard lock(m_shared->subscribersMutex);
        id = m_shared->nextSubscriber++;
        m_shared->subscribers.emplace(id, std::move(onEvent));
    }
    {
        // Events flow once connected; a failed connection is retried by the next call.
        LoopLock lock(m_shared->loop);
        (void)connectLocked();
    }
    return std::make_unique<PulseSubscription>(m_shared, id);
}

} // namespace kavu
