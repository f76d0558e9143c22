/*
 * Records what the default output plays by capturing its monitor source and passing each buffer to
 * a writer for one file. Buffers run from the server's thread straight into the writer, while
 * stream, writer and flags change only in work run on the control queue, so starting, stopping and
 * output changes never overlap. A lost stream or a new default output drops the old stream and
 * opens another onto the same writer. The counters and the two failure flags are meant to be read
 * once stop() has returned.
 */
#include "SystemAudioTap.h"

#include "foundation/SerialQueue.h"
#include "foundation/AppLanguage.h"
#include "foundation/Log.h"

namespace kavu {

SystemAudioTap::SystemAudioTap(AudioServer& server, WriterClocks clocks)
    : m_server(server), m_clocks(std::move(clocks)),
      m_control(std::make_unique<SerialQueue>(QStringLiteral("kavu.systemtap.control")))
{
}

SystemAudioTap::~SystemAudioTap()
{
    // Runs while the queue still exists, so stream and writer are closed before any field is
    // destroyed.
    stop();
}

std::expected<void, CaptureError> SystemAudioTap::start(const QString& path, const QDateTime& alignedTo,
                                                        PCMFileWriter::Tee live)
{
    std::expected<void, CaptureError> result;
    m_control->sync([&] {
        // A monitor carries everything played, Kavu's own sound included;
        // Kavu plays nothing while it records, so nothing of its own gets in.
        m_active = true;
        auto writer = PCMFileWriter::open(path, alignedTo, std::move(live), m_clocks);
        if (!writer) {
            teardown();
            result = std::unexpected(writer.error());
            return;
        }
        m_writer = std::move(*writer);
        // A failure after the writer opened goes through teardown() too, so the file is closed and
        // m_active is false again.
        if (auto started = startAggregate(); !started) {
            teardown();
            result = started;
            return;
        }
        // Change events arrive on the server's thread; they are handled on the
        // control queue, where start and stop run too.
        m_subscription = m_server.subscribe([this](AudioServerEvent event) {
            if (event == AudioServerEvent::defaultsChanged || event == AudioServerEvent::sinksChanged)
                m_control->async([this] { onOutputChange(std::nullopt); });
        });
    });
    return result;
}

void SystemAudioTap::stop()
{
    m_control->sync([this] { teardown(); });
}

QString SystemAudioTap::currentSource() const
{
    // Asks m_stream rather than m_monitor, because m_monitor keeps its last name after the stream
    // is gone.
    QString source;
    m_control->sync([&] { source = m_stream ? m_monitor : QString(); });
    return source;
}

// Opens a stream on the current default monitor and feeds it to the writer already open. Runs on
// the control queue, for the first start and for each rebuild.
std::expected<void, CaptureError> SystemAudioTap::startAggregate()
{
    if (!m_writer)
        return {};
    auto monitor = m_server.defaultSinkMonitorName();
    if (!monitor)
        return std::unexpected(monitor.error());
    auto info = m_server.source(*monitor);
    if (!info)
        return std::unexpected(info.error());
    if (info->sampleRate <= 0 || info->channels <= 0)
        return std::unexpected(AudioServerError{kavu::tr("Leer formato de la salida"), -1});

    // Each attempt that gets this far takes a new number, which its loss callback carries. If
    // stream 1 reports its loss after stream 2 took over, 1 no longer equals m_generation and the
    // report is ignored.
    const quint64 generation = ++m_generation;
    std::shared_ptr<PCMFileWriter> writer = m_writer;
    CaptureCallbacks callbacks;
    // On the server's thread: count, keep the first peak that is not silence,
    // and hand the copy to the writer.
    callbacks.onBuffer = [this, writer](PcmBuffer buffer) {
        ++m_callbackCount;
        m_frameCount += buffer.frameLength();
        if (m_peakLevel.load() == 0)
            m_peakLevel = buffer.peakOfFirstChannel();
        writer->append(std::move(buffer));
    };
    callbacks.onLost = [this, generation] { m_control->async([this, generation] { onOutputChange(generation); }); };
    auto stream = m_server.capture(*monitor, {double(info->sampleRate), info->channels, SampleType::float32, true},
                                   std::move(callbacks));
    if (!stream)
        return std::unexpected(AudioServerError{kavu::tr("Iniciar captura del sistema"), stream.error().status});
    m_stream = std::move(*stream);
    m_monitor = *monitor;
    return {};
}

void SystemAudioTap::onOutputChange(std::optional<quint64> lostGeneration)
{
    if (!m_active)
        return;
    if (lostGeneration) {
        if (*lostGeneration != m_generation)
            return;
    } else if (m_stream) {
        // Other sinks come and go; only a new default output matters.
        auto monitor = m_server.defaultSinkMonitorName();
        if (monitor && *monitor == m_monitor)
            return;
    }
    // The old stream goes first; with m_stream empty, a later change event skips the same-monitor
    // test and tries again.
    m_stream.reset();
    if (startAggregate())
        return;
    // One more try after a second. By then stop() may have run or another event may have restored
    // capture, so both are checked first.
    m_control->asyncAfter(std::chrono::milliseconds(1000), [this] {
        if (!m_active || m_stream)
            return;
        if (auto retried = startAggregate(); !retried) {
            m_rebuildFailed = true;
            logWarning(QStringLiteral("no se pudo reanudar el audio del sistema tras cambiar de salida: %1")
                           .arg(describe(retried.error())));
        }
    });
}

double SystemAudioTap::secondsWithSound()
{
    // The copied pointer keeps the writer alive if stop() drops it before the question below is
    // answered.
    std::shared_ptr<PCMFileWriter> writer;
    m_control->sync([&] { writer = m_writer; });
    return writer ? writer->secondsWithSound() : 0;
}

void SystemAudioTap::teardown()
{
    // Event and buffer sources go before the writer closes. Work already queued finds m_active
    // false and does nothing.
    m_subscription.reset();
    m_stream.reset();
    m_active = false;
    if (m_writer) {
        m_writer->close();
        // Must be read before the writer is released; once true, the flag stays true.
        m_writeFailed = m_writeFailed || m_writer->writeFailed();
        m_writer.reset();
    }
}

} // namespace kavu
