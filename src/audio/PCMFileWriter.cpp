/*
 * Converts PCM buffers to 16 kHz mono and writes them as a 16-bit WAV file, with silence where
 * audio arrived late. append() notes the arrival time and queues the rest: fillGap() first, then
 * write(), both ending in writeOutput(). The count m_framesWritten is the track's position, from
 * which gaps, the size limit and the header sizes are computed. close() runs finish() on the same
 * queue, after the pending buffers, to drain the resampler and write the final header. The getters
 * also go through the queue, so they wait for earlier appends and need no lock.
 */
#include "PCMFileWriter.h"

#include "foundation/ErrorText.h"

#include "foundation/SerialQueue.h"
#include "foundation/AppLanguage.h"

#include <QFile>
#include <cerrno>
#include <QFileInfo>
#include <QtEndian>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

namespace kavu {

namespace {

constexpr int trackRate = 16000;
constexpr int headerBytes = 44;
// Sound is a buffer whose peak is above this.
constexpr float soundThreshold = 0.01f;
// Lateness up to this much is capture jitter, not a hole.
constexpr double toleratedLateness = 0.25;

AVSampleFormat avFormat(const PcmFormat& format)
{
    // With one channel, planar and interleaved data look the same, so mono takes the packed format
    // either way.
    const bool planar = !format.interleaved && format.channels > 1;
    switch (format.sampleType) {
    case SampleType::int16: return planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
    case SampleType::int32: return planar ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S32;
    case SampleType::float32: return planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    case SampleType::float64: return planar ? AV_SAMPLE_FMT_DBLP : AV_SAMPLE_FMT_DBL;
    }
    return AV_SAMPLE_FMT_FLT;
}

} // namespace

// libswresample from one input format to the track format, downmixing to one
// channel; it keeps its filter state from buffer to buffer.
class TrackConverter {
public:
    static std::unique_ptr<TrackConverter> make(const PcmFormat& input)
    {
        // The resampler takes whole rates: 44100.5 would be cut to 44100 and drift, so it is
        // refused.
        if (!input.isValid() || input.sampleRate != std::floor(input.sampleRate))
            return nullptr;
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, input.channels);
        AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* context = nullptr;
        const int status = swr_alloc_set_opts2(&context, &outLayout, AV_SAMPLE_FMT_FLT, trackRate, &inLayout,
                                               avFormat(input), int(input.sampleRate), 0, nullptr);
        // The context keeps its own copy of the layout, so this one can be released whether or not
        // the call succeeded.
        av_channel_layout_uninit(&inLayout);
        if (status < 0 || !context)
            return nullptr;
        if (swr_init(context) < 0) {
            swr_free(&context);
            return nullptr;
        }
        return std::unique_ptr<TrackConverter>(new TrackConverter(input, context));
    }

    ~TrackConverter() { swr_free(&m_context); }

    const PcmFormat& input() const { return m_input; }

    // Frames written into `output`, or a negative libswresample error. No
    // input drains what the filter still holds.
    int convert(const PcmBuffer* input, PcmBuffer& output)
    {
        auto* out = reinterpret_cast<uint8_t*>(output.data(0));
        std::vector<const uint8_t*> planes;
        int frames = 0;
        if (input) {
            for (int i = 0; i < input->bufferCount(); ++i)
                planes.push_back(reinterpret_cast<const uint8_t*>(input->data(i)));
            frames = int(input->frameLength());
        }
        // A null input with 0 frames tells swr_convert to drain its filter. Frames that don't fit
        // in the output stay inside the context for the next call.
        const int written = swr_convert(m_context, &out, int(output.frameCapacity()),
                                        input ? planes.data() : nullptr, frames);
        if (written >= 0)
            output.setFrameLength(quint32(written));
        return written;
    }

private:
    TrackConverter(PcmFormat input, SwrContext* context) : m_input(input), m_context(context) {}

    PcmFormat m_input;
    SwrContext* m_context = nullptr;
};

PcmFormat PCMFileWriter::targetFormat()
{
    static const PcmFormat format{trackRate, 1, SampleType::float32, false};
    return format;
}

double systemUptime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::expected<std::unique_ptr<PCMFileWriter>, FileError>
PCMFileWriter::open(const QString& path, std::optional<QDateTime> alignedTo, Tee tee, Clocks clocks)
{
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: what was written survives the process being killed.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
        const QString reason = ErrorText::file(errno, file->errorString(), path);
        return std::unexpected(
            FileError{kavu::tr("No se pudo crear el archivo de audio %1: %2").arg(QFileInfo(path).fileName(), reason)});
    }
    return open(std::move(file), QFileInfo(path).fileName(), alignedTo, std::move(tee), std::move(clocks));
}

std::expected<std::unique_ptr<PCMFileWriter>, FileError>
PCMFileWriter::open(std::unique_ptr<QIODevice> device, const QString& name, std::optional<QDateTime> alignedTo,
                    Tee tee, Clocks clocks)
{
    std::unique_ptr<PCMFileWriter> writer(
        new PCMFileWriter(std::move(device), name, alignedTo, std::move(tee), std::move(clocks)));
    // A header with a "data" size of 0 until the close; the repair fixes a
    // file that never gets there.
    if (!writer->writeHeader(0)) {
        const QString reason = ErrorText::file(errno, writer->m_file->errorString(), name);
        // Without a file, the destructor's close() finds nothing to finish and doesn't try the
        // header again.
        writer->m_file.reset();
        return std::unexpected(
            FileError{kavu::tr("No se pudo crear el archivo de audio %1: %2").arg(name, reason)});
    }
    return writer;
}

PCMFileWriter::PCMFileWriter(std::unique_ptr<QIODevice> device, const QString& name,
                             std::optional<QDateTime> alignedTo, Tee tee, Clocks clocks)
    : m_file(std::move(device))
    , m_tee(std::move(tee))
    , m_clocks(std::move(clocks))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("kavu.writer.") + name))
{
    if (alignedTo) {
        // Places the shared start on the monotonic clock: if it was 2 s ago and the uptime is 100,
        // it becomes 98. The wall clock is read only here, so changing it later doesn't shift the
        // track.
        const double uptimeNow = m_clocks.uptime();
        const double sinceStart = double(alignedTo->msecsTo(m_clocks.wall->now())) / 1000.0;
        m_alignmentStart = uptimeNow - sinceStart;
    }
}

PCMFileWriter::~PCMFileWriter()
{
    close();
}

QString PCMFileWriter::queueLabel() const
{
    return m_queue->label();
}

bool PCMFileWriter::writeHeader(quint32 dataBytes)
{
    QByteArray header(headerBytes, '\0');
    auto put32 = [&](int at, quint32 value) { qToLittleEndian(value, header.data() + at); };
    auto put16 = [&](int at, quint16 value) { qToLittleEndian(value, header.data() + at); };
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it is the other 36 header bytes plus the
    // data. One second of track has 16000 frames, 32000 data bytes and a RIFF size of 32036.
    put32(4, 36 + dataBytes);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // linear PCM
    put16(22, 1); // channels
    put32(24, trackRate);
    put32(28, trackRate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(header.data() + 36, "data", 4);
    put32(40, dataBytes);
    // Serves both the open and the finish. After the opening call the position is at byte 44,
    // where the samples begin.
    if (!m_file->seek(0))
        return false;
    return m_file->write(header) == header.size();
}

void PCMFileWriter::append(PcmBuffer buffer)
{
    // Read before queueing: time spent waiting behind slow writes would otherwise look like a gap
    // in the capture.
    const double arrivedAt = m_clocks.uptime();
    m_queue->async([this, buffer = std::move(buffer), arrivedAt] {
        fillGap(buffer, arrivedAt);
        write(buffer);
    });
}

void PCMFileWriter::fillGap(const PcmBuffer& buffer, double arrivedAt)
{
    if (!m_alignmentStart || !m_file || buffer.format().sampleRate <= 0)
        return;
    // The buffer's first sample was captured one buffer length before it arrived, so that length
    // is subtracted. Arriving 10 s after the start with 0.1 s of audio and 9 s already written, it
    // is 0.9 s late and gets 14400 frames of silence before it.
    const double lateness = (arrivedAt - *m_alignmentStart) - double(buffer.frameLength()) / buffer.format().sampleRate
                            - double(m_framesWritten) / trackRate;
    // Written as a negation so that a NaN also returns here. Early audio gives a negative value
    // and is appended without a gap.
    if (!(lateness > toleratedLateness))
        return;
    const double wanted = lateness * trackRate;
    // Limited before the cast, since converting a double beyond the range of quint32 is undefined.
    quint32 missing = wanted >= double(std::numeric_limits<quint32>::max()) ? std::numeric_limits<quint32>::max()
                                                                            : quint32(wanted);
    while (missing > 0) {
        // At most one second at a time keeps the memory small for long gaps: 40000 missing frames
        // go out as 16000, 16000 and 8000.
        auto silence = PcmBuffer::make(targetFormat(), std::min<quint32>(missing, trackRate));
        if (!silence)
            return;
        silence->setFrameLength(silence->frameCapacity());
        if (!writeOutput(*silence)) {
            m_writeFailed = true;
            return;
        }
        // Silence moves the position forward but doesn't count as seconds with sound.
        m_framesWritten += silence->frameLength();
        if (m_tee)
            m_tee(*silence);
        missing -= silence->frameLength();
    }
}

void PCMFileWriter::write(const PcmBuffer& buffer)
{
    if (!m_file || buffer.frameLength() == 0)
        return;
    // Kept while the format stays the same, because its filter state joins one buffer to the next.
    // A restarted microphone may deliver another format and then needs a new converter.
    if (!m_converter || m_converter->input() != buffer.format()) {
        m_converter = TrackConverter::make(buffer.format());
        if (!m_converter) {
            m_writeFailed = true;
            return;
        }
    }
    const double ratio = double(trackRate) / buffer.format().sampleRate;
    // Room for the resampled frames plus 64 that the filter may have held back: 480 frames at
    // 48000 Hz give 160 + 64 = 224.
    const double capacity = std::floor(ratio * double(buffer.frameLength())) + 64;
    std::optional<PcmBuffer> output;
    // swr_convert takes its frame counts as int, so a larger capacity is treated as a failed
    // buffer.
    if (capacity < double(std::numeric_limits<int>::max()))
        output = PcmBuffer::make(targetFormat(), quint32(capacity));
    if (!output) {
        // The buffer is lost: say so, so the recording is not taken as whole.
        m_writeFailed = true;
        return;
    }
    if (m_converter->convert(&buffer, *output) < 0) {
        m_writeFailed = true;
        return;
    }
    // Not a failure: the filter may keep a very short buffer whole and give it out with the next
    // one.
    if (output->frameLength() == 0)
        return;
    if (!writeOutput(*output)) {
        m_writeFailed = true;
        return;
    }
    // Counted only after the write succeeded, since writeOutput() uses this count to find the end
    // of the good data.
    m_framesWritten += output->frameLength();
    // A buffer counts whole or not at all: one loud sample in 1600 frames adds 0.1 s.
    if (output->peakOfFirstChannel() > soundThreshold)
        m_soundSeconds += double(output->frameLength()) / trackRate;
    // The tee comes after the write, so it receives only audio that is in the track.
    if (m_tee)
        m_tee(*output);
}

bool PCMFileWriter::writeOutput(const PcmBuffer& output)
{
    // The 32-bit sizes of the header bound a track (about 37 hours).
    const quint64 bytesAfter = quint64(m_framesWritten + output.frameLength()) * 2 + 36;
    // Checked before any byte is written, so the sizes cast to quint32 in finish() can't wrap.
    if (bytesAfter > std::numeric_limits<quint32>::max())
        return false;
    QByteArray bytes(qsizetype(output.frameLength()) * 2, Qt::Uninitialized);
    const float* samples = output.floatChannel(0);
    for (quint32 i = 0; i < output.frameLength(); ++i) {
        // Samples beyond full scale would overflow qint16. After clamping, 1.0 becomes 32767 and
        // -1.0 becomes -32767.
        const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
        qToLittleEndian(qint16(std::lrintf(clamped * 32767.0f)), bytes.data() + qsizetype(i) * 2);
    }
    if (m_file->write(bytes) == bytes.size())
        return true;
    // A full disk takes part of a buffer: cut the file back to whole frames,
    // so the header matches what is there and a later write stays aligned.
    const qint64 whole = headerBytes + m_framesWritten * 2;
    // Only file devices can be cut; any other device is just moved back. With 100 frames written,
    // the good data ends at 44 + 200 = 244.
    if (auto* file = qobject_cast<QFileDevice*>(m_file.get()))
        file->resize(whole);
    m_file->seek(whole);
    return false;
}

// Runs on the queue. A second call, such as the destructor's after an explicit close(), finds no
// file and returns.
void PCMFileWriter::finish()
{
    if (!m_file)
        return;
    // What the resampling filter still holds belongs at the end of the track.
    if (m_converter) {
        // 256 frames are 16 ms at the track rate. A result of zero or an error adds nothing to the
        // track.
        if (auto rest = PcmBuffer::make(targetFormat(), 256)) {
            if (m_converter->convert(nullptr, *rest) > 0) {
                if (writeOutput(*rest)) {
                    m_framesWritten += rest->frameLength();
                    if (rest->peakOfFirstChannel() > soundThreshold)
                        m_soundSeconds += double(rest->frameLength()) / trackRate;
                    if (m_tee)
                        m_tee(*rest);
                } else {
                    m_writeFailed = true;
                }
            }
        }
        m_converter.reset();
    }
    // Has to follow the drain above, which may still add frames. A track of 8000 frames gets a
    // data size of 16000.
    if (!writeHeader(quint32(m_framesWritten * 2)))
        m_writeFailed = true;
    if (auto* file = qobject_cast<QFileDevice*>(m_file.get())) {
        if (!file->flush())
            m_writeFailed = true;
    }
    m_file->close();
    // The null file is what makes fillGap() and write() ignore buffers appended after the close.
    m_file.reset();
}

void PCMFileWriter::close()
{
    m_queue->sync([this] { finish(); });
}

void PCMFileWriter::waitUntilWritten()
{
    // An empty job is enough: it gets its turn only after the buffers queued before it.
    m_queue->sync([] {});
}

double PCMFileWriter::secondsWithSound()
{
    double seconds = 0;
    m_queue->sync([&] { seconds = m_soundSeconds; });
    return seconds;
}

bool PCMFileWriter::writeFailed()
{
    bool failed = false;
    // The flag is never cleared, and it can still be read after close() because the queue lives as
    // long as the writer.
    m_queue->sync([&] { failed = m_writeFailed; });
    return failed;
}

qint64 PCMFileWriter::framesWritten()
{
    qint64 frames = 0;
    // Includes the silence put in for gaps, so divided by 16000 it gives the track's length in
    // seconds.
    m_queue->sync([&] { frames = m_framesWritten; });
    return frames;
}

} // namespace kavu
