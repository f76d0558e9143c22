/*
 * Connects a capture stream to a track writer and replaces the stream when its source is lost or
 * the default input changes. The writer stays the same across restarts, so one file holds the
 * whole track. Server events and stream losses are queued onto this object's thread, where they
 * share the state with start() and stop() without locks. A set m_writer means a recording is under
 * way; handlers check it because a queued event can arrive after stop().
 */
#include "MicrophoneRecorder.h"

#include "foundation/Log.h"

#include <QPointer>
#include <QTimer>

namespace kavu {

MicrophoneRecorder::MicrophoneRecorder(AudioServer& server, WriterClocks clocks, QObject* parent)
    : QObject(parent), m_server(server), m_clocks(std::move(clocks))
{
}

MicrophoneRecorder::~MicrophoneRecorder()
{
    stop();
}

std::expected<void, CaptureError> MicrophoneRecorder::start(const QString& path, const QDateTime& alignedTo,
                                                            std::optional<QString> device, PCMFileWriter::Tee live)
{
    m_device = std::move(device);
    auto writer = PCMFileWriter::open(path, alignedTo, std::move(live), m_clocks);
    if (!writer)
        return std::unexpected(writer.error());
    m_writer = std::move(*writer);
    if (auto started = startEngine(); !started) {
        stop();
        return started;
    }
    // Server events arrive on its thread; handle them here, on ours. Removing
    // the subscription in stop() ends them before this object goes.
    m_subscription = m_server.subscribe([this](AudioServerEvent event) {
        QMetaObject::invokeMethod(this, [this, event] { onServerEvent(event); }, Qt::QueuedConnection);
    });
    return {};
}

void MicrophoneRecorder::stop()
{
    // The order matters: events end first so none starts a new stream, then the stream goes, and
    // the writer closes last because it ignores buffers appended after its close.
    m_subscription.reset();
    m_stream.reset();
    if (m_writer) {
        m_writer->close();
        // Copied before the writer goes, and after close(), so that a failure while finishing the
        // file counts too.
        m_writeFailed = m_writeFailed || m_writer->writeFailed();
        m_writer.reset();
    }
}

std::expected<void, CaptureError> MicrophoneRecorder::startEngine()
{
    if (!m_writer)
        return {};
    std::optional<AudioSourceInfo> info;
    if (m_device) {
        if (auto found = m_server.source(*m_device))
            info = *found;
        else
            m_device.reset(); // gone: use the default input from now on
    }
    if (!info) {
        if (auto name = m_server.defaultSourceName()) {
            if (auto found = m_server.source(*name))
                info = *found;
        }
    }
    // Dropped before the checks below, so isCapturing() reads false if no usable input is found.
    m_stream.reset();
    // A sink's monitor is what the computer plays, not a microphone; the
    // server offers one as the default input when there is no microphone.
    if (!info || info->sampleRate <= 0 || info->channels <= 0 || info->isMonitor)
        return std::unexpected(MicrophoneError::noInputDevice);

    // Each attempt gets its own number. If stream 1 reports its loss while a default change is
    // already starting stream 2, the queued report carries 1 and onStreamLost() ignores it.
    const quint64 generation = ++m_generation;
    std::shared_ptr<PCMFileWriter> writer = m_writer;
    CaptureCallbacks callbacks;
    // The callback holds its own share of the writer and never touches the recorder, whose fields
    // belong to another thread.
    callbacks.onBuffer = [writer](PcmBuffer buffer) { writer->append(std::move(buffer)); };
    callbacks.onLost = [this, generation] {
        QMetaObject::invokeMethod(this, [this, generation] { onStreamLost(generation); }, Qt::QueuedConnection);
    };
    auto stream = m_server.capture(info->name, {double(info->sampleRate), info->channels, SampleType::float32, true},
                                   std::move(callbacks));
    if (!stream)
        return std::unexpected(stream.error());
    m_stream = std::move(*stream);
    m_currentSource = info->name;
    return {};
}

void MicrophoneRecorder::onServerEvent(AudioServerEvent event)
{
    // A requested device that still works is kept whatever the default becomes. Once startEngine()
    // has cleared m_device, the recorder follows the default.
    if (!m_writer || m_device || event != AudioServerEvent::defaultsChanged)
        return;
    // Following the default input: move when it changed.
    auto name = m_server.defaultSourceName();
    // The event alone doesn't prove that the input changed. With no stream running, even an
    // unchanged name is worth another try.
    if (name && *name == m_currentSource && m_stream)
        return;
    restart();
}

void MicrophoneRecorder::onStreamLost(quint64 generation)
{
    if (!m_writer || generation != m_generation)
        return;
    restart();
}

void MicrophoneRecorder::restart()
{
    m_stream.reset();
    if (startEngine())
        return;
    // One more try after a second, in case no input is ready yet. By then stop() may have run or
    // an event may have brought a stream back, hence the check; having this object as context
    // cancels the call if the recorder is destroyed.
    QTimer::singleShot(1000, this, [this] {
        if (!m_writer || m_stream)
            return;
        if (auto retried = startEngine(); !retried) {
            m_restartFailed = true;
            logWarning(QStringLiteral("no se pudo reanudar el micrófono tras cambiar de dispositivo: %1")
                           .arg(describe(retried.error())));
        }
    });
}

} // namespace kavu
