/*
 * Checks an audio file for import and turns it into a track, with FFmpeg decoding and
 * PCMFileWriter writing. Both inspecting and converting open a reader of their own, which pulls
 * packets from the file, decodes them into frames and hands the samples out in chunks of the
 * caller's size. Inspecting needs only the length, the content hash and an estimate of the
 * recording time; converting decodes everything and holds the reader back so that the writer keeps
 * up. The FFmpeg functions come from a table filled on first use, and when that fails no reader
 * opens and the file counts as unreadable.
 */
#include "AudioImport.h"

#include "PCMFileWriter.h"
#include "foundation/AppLanguage.h"
#include "foundation/ErrorText.h"
#include "foundation/IsoDate.h"
#include "foundation/Log.h"

#include <QCryptographicHash>
#include <cerrno>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <optional>
#include <vector>

#include <dlfcn.h>

namespace kavu::AudioImport {

namespace {

// The lower bound is excluded and the upper one included: exactly 1.0 s is refused as empty,
// exactly 10800 s (three hours) is accepted.
constexpr double minimumSeconds = 1.0;
constexpr double maximumSeconds = 10800.0;
constexpr qint64 hashChunk = 1 << 20;
// Decoded seconds that may wait for the writer before the reader waits.
constexpr int queuedSeconds = 16;

// FFmpeg's demuxers and decoders, and the codec libraries they bring, are
// loaded on the first import, not at every start: linked, loading them cost
// about 0.2 s of processor time before main. Its utilities and resampler,
// which recording uses too, stay linked.
#define KAVU_FFMPEG_FUNCTIONS(X) \
    X(avformat_open_input) \
    X(avformat_find_stream_info) \
    X(av_find_best_stream) \
    X(avformat_close_input) \
    X(av_read_frame) \
    X(avcodec_alloc_context3) \
    X(avcodec_parameters_to_context) \
    X(avcodec_open2) \
    X(avcodec_free_context) \
    X(avcodec_receive_frame) \
    X(avcodec_send_packet) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_unref)

// One pointer for each name in the list above, under the function's own name. The same list drives
// the lookup, so a function added there gets both its field and its search.
struct FFmpeg {
// decltype takes the signature from FFmpeg's header without calling or linking the function; the
// `::` is needed because the field hides the global name.
#define KAVU_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    KAVU_FFMPEG_FUNCTIONS(KAVU_FFMPEG_POINTER)
#undef KAVU_FFMPEG_POINTER
    bool loaded = false;
};

// The functions, or none loaded (logged once) when a library is missing.
const FFmpeg& ffmpeg()
{
    // A static local is set up once, even when several threads arrive together. A failure is kept
    // as well: the libraries are not tried again until the next start.
    static const FFmpeg functions = [] {
        FFmpeg f;
        // The file names carry the major versions of the headers used in the build, because the
        // reader accesses fields of FFmpeg's structs directly and their layout may change between
        // major versions.
        const QByteArray names[] = {
            "libavcodec.so." + QByteArray::number(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." + QByteArray::number(LIBAVFORMAT_VERSION_MAJOR),
        };
        std::vector<void*> handles;
        for (const QByteArray& name : names) {
            // RTLD_NOW resolves everything at once, so a library with unmet symbols fails here and
            // not in the middle of an import. RTLD_LOCAL keeps its names out of the global scope;
            // they are reached through the handle.
            void* handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                logWarning(QStringLiteral("FFmpeg no está disponible: %1").arg(QString::fromLocal8Bit(dlerror())));
                return f;
            }
            handles.push_back(handle);
        }
        const auto find = [&](const char* symbol) -> void* {
            for (void* handle : handles)
                if (void* found = dlsym(handle, symbol))
                    return found;
            logWarning(QStringLiteral("FFmpeg no tiene %1").arg(QString::fromLatin1(symbol)));
            return nullptr;
        };
        bool complete = true;
#define KAVU_FFMPEG_FIND(name) \
    f.name = reinterpret_cast<decltype(&::name)>(find(#name)); \
    complete = complete && f.name;
        // Each name is looked up even after one was not found, so the log lists all that are
        // absent; a single one is enough to leave `loaded` false.
        KAVU_FFMPEG_FUNCTIONS(KAVU_FFMPEG_FIND)
#undef KAVU_FFMPEG_FIND
        // The libraries stay loaded for the rest of the run.
        f.loaded = complete;
        return f;
    }();
    return functions;
}

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// One audio stream of a file, decoded by FFmpeg into float32 planar frames at
// the file's own rate and channel count (the "processing format").
class AudioFileReader {
public:
    // Returns null on any failure. Whatever was set up by then belongs to the reader, whose
    // destructor frees it, so the early returns need no clean-up of their own.
    static std::unique_ptr<AudioFileReader> open(const QString& path)
    {
        if (!ffmpeg().loaded)
            return nullptr;
        std::unique_ptr<AudioFileReader> reader(new AudioFileReader);
        const QByteArray name = QFile::encodeName(path);
        if (ffmpeg().avformat_open_input(&reader->m_format, name.constData(), nullptr, nullptr) < 0)
            return nullptr;
        if (ffmpeg().avformat_find_stream_info(reader->m_format, nullptr) < 0)
            return nullptr;
        const AVCodec* codec = nullptr;
        // The two -1 mean no preferred stream and no related one: FFmpeg picks the audio stream
        // and also names its decoder.
        reader->m_stream = ffmpeg().av_find_best_stream(reader->m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (reader->m_stream < 0 || !codec)
            return nullptr;
        AVStream* stream = reader->m_format->streams[reader->m_stream];
        if (stream->codecpar->sample_rate <= 0 || stream->codecpar->ch_layout.nb_channels <= 0)
            return nullptr;
        reader->m_codec = ffmpeg().avcodec_alloc_context3(codec);
        if (!reader->m_codec || ffmpeg().avcodec_parameters_to_context(reader->m_codec, stream->codecpar) < 0
            || ffmpeg().avcodec_open2(reader->m_codec, codec, nullptr) < 0)
            return nullptr;
        reader->m_packet = ffmpeg().av_packet_alloc();
        reader->m_frame = av_frame_alloc();
        if (!reader->m_packet || !reader->m_frame)
            return nullptr;
        // Planar float32, the layout the resampler is asked for below. Later frames are checked
        // against this rate and channel count.
        reader->m_processing = PcmFormat{double(stream->codecpar->sample_rate),
                                         stream->codecpar->ch_layout.nb_channels, SampleType::float32, false};
        return reader;
    }

    // Also runs for a half-opened reader: these functions accept a pointer to null. The table is
    // certain to be filled, since `open` creates no reader without it.
    ~AudioFileReader()
    {
        swr_free(&m_swr);
        av_frame_free(&m_frame);
        ffmpeg().av_packet_free(&m_packet);
        ffmpeg().avcodec_free_context(&m_codec);
        ffmpeg().avformat_close_input(&m_format);
    }

    const PcmFormat& processingFormat() const { return m_processing; }

    // The length the container states, or none when it states none.
    std::optional<double> statedDuration() const
    {
        // The stream's own length comes first, in ticks of its time base: 441000 ticks of 1/44100
        // s are 10 s. The container's length is in units of AV_TIME_BASE, so 10000000 is 10 s too.
        const AVStream* stream = m_format->streams[m_stream];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            return double(stream->duration) * av_q2d(stream->time_base);
        if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            return double(m_format->duration) / AV_TIME_BASE;
        return std::nullopt;
    }

    // Fills `chunk` up to its capacity; a frame length of 0 means the end.
    std::expected<void, QString> read(PcmBuffer& chunk)
    {
        // Frames seldom fit the chunk, so the rest of one waits for the next call. With room for
        // 44100 and frames of 1152, 38 whole frames give 43776, the next gives 324, and its other
        // 828 open the following chunk.
        quint32 filled = 0;
        while (filled < chunk.frameCapacity()) {
            if (m_pendingAt < m_pendingFrames) {
                const quint32 take = std::min(chunk.frameCapacity() - filled, m_pendingFrames - m_pendingAt);
                for (int c = 0; c < m_processing.channels; ++c)
                    std::copy_n(m_pending[size_t(c)].data() + m_pendingAt, take, chunk.floatChannel(c) + filled);
                m_pendingAt += take;
                filled += take;
                continue;
            }
            // Looked at only once the pending samples are used up, so the last frame is still
            // delivered. A chunk is therefore short only at the end of the audio.
            if (m_finished)
                break;
            if (auto decoded = decodeMore(); !decoded)
                return std::unexpected(decoded.error());
        }
        chunk.setFrameLength(filled);
        return {};
    }

private:
    AudioFileReader() = default;

    // Decodes the next frame into the pending samples, or notes the end.
    std::expected<void, QString> decodeMore()
    {
        // Asks the decoder for output first and feeds it a packet only when it wants more, since
        // one packet may give several frames or none.
        for (;;) {
            const int received = ffmpeg().avcodec_receive_frame(m_codec, m_frame);
            if (received == 0)
                return takeFrame();
            if (received == AVERROR_EOF) {
                m_finished = true;
                return {};
            }
            if (received != AVERROR(EAGAIN))
                return std::unexpected(ffmpegError(received));
            // Input has ended, so a decoder that still asks for more has nothing left to give.
            if (m_draining) {
                m_finished = true;
                return {};
            }
            const int read = ffmpeg().av_read_frame(m_format, m_packet);
            if (read == AVERROR_EOF) {
                // The null packet tells the decoder that no input follows; it then releases the
                // frames it held back, which the next rounds collect.
                m_draining = true;
                ffmpeg().avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (read < 0)
                return std::unexpected(ffmpegError(read));
            // Packets of other streams, such as a cover picture, are dropped.
            if (m_packet->stream_index == m_stream) {
                const int sent = ffmpeg().avcodec_send_packet(m_codec, m_packet);
                // A damaged packet costs its own few milliseconds, not the file.
                if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                    ffmpeg().av_packet_unref(m_packet);
                    return std::unexpected(ffmpegError(sent));
                }
            }
            // Each successful av_read_frame leaves a reference in the packet, which must be
            // released before the next read or its data would leak.
            ffmpeg().av_packet_unref(m_packet);
        }
    }

    // Converts the decoded frame into the pending samples and releases it on every path. It runs
    // only when the previous pending samples are used up, so overwriting them loses nothing.
    std::expected<void, QString> takeFrame()
    {
        const int channels = m_processing.channels;
        if (m_frame->ch_layout.nb_channels != channels || m_frame->sample_rate != int(m_processing.sampleRate)) {
            // A stream that changes shape midway is not one recording.
            av_frame_unref(m_frame);
            return std::unexpected(kavu::tr("el formato del audio cambia a mitad del archivo"));
        }
        // The converter is made for the first frame and again if the sample format changes. Rate
        // and channel layout are the same on both sides, so only the sample type and the
        // interleaving change.
        if (!m_swr || m_swrInput != m_frame->format) {
            swr_free(&m_swr);
            if (swr_alloc_set_opts2(&m_swr, &m_frame->ch_layout, AV_SAMPLE_FMT_FLTP, m_frame->sample_rate,
                                    &m_frame->ch_layout, AVSampleFormat(m_frame->format), m_frame->sample_rate, 0,
                                    nullptr) < 0
                || swr_init(m_swr) < 0) {
                av_frame_unref(m_frame);
                return std::unexpected(kavu::tr("no se pudieron convertir las muestras"));
            }
            m_swrInput = m_frame->format;
        }
        const int frames = m_frame->nb_samples;
        m_pending.resize(size_t(channels));
        // The addresses are collected anew for each frame, because resizing a plane may move its
        // memory.
        std::vector<uint8_t*> planes;
        for (auto& plane : m_pending) {
            plane.resize(size_t(frames));
            planes.push_back(reinterpret_cast<uint8_t*>(plane.data()));
        }
        // `extended_data` holds the planes of all channels, while `data` has room for eight only.
        const int converted = swr_convert(m_swr, planes.data(), frames,
                                          const_cast<const uint8_t**>(m_frame->extended_data), frames);
        av_frame_unref(m_frame);
        if (converted < 0)
            return std::unexpected(ffmpegError(converted));
        m_pendingFrames = quint32(converted);
        m_pendingAt = 0;
        return {};
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_swr = nullptr;
    // -1 matches no sample format.
    int m_swrInput = -1;
    int m_stream = -1;
    PcmFormat m_processing;
    // One vector per channel. Samples from m_pendingAt up to m_pendingFrames are still to be
    // handed out; the two are equal when nothing waits.
    std::vector<std::vector<float>> m_pending;
    quint32 m_pendingFrames = 0;
    quint32 m_pendingAt = 0;
    // Draining means the file is read to its end but the decoder may still hold frames; finished
    // means the decoder is empty too.
    bool m_draining = false;
    bool m_finished = false;
};

// The length in seconds: as the container states it, else counted by decoding.
std::optional<double> durationOf(AudioFileReader& reader)
{
    // A stated length is taken as it is, without decoding. Counting instead uses up the reader,
    // which cannot go back to the start, so a caller that wants the samples must open another.
    if (auto stated = reader.statedDuration())
        return stated;
    const quint32 chunkFrames = quint32(reader.processingFormat().sampleRate);
    // One buffer serves all rounds, as only the frames are counted and no samples are kept.
    auto chunk = PcmBuffer::make(reader.processingFormat(), chunkFrames);
    if (!chunk)
        return std::nullopt;
    quint64 frames = 0;
    for (;;) {
        if (!reader.read(*chunk))
            return std::nullopt;
        if (chunk->frameLength() == 0)
            break;
        // Counting stops more than a second past the limit, so the result is still above the
        // maximum and the caller refuses the file as too long.
        frames += chunk->frameLength();
        // Past the limit the exact length no longer matters.
        if (double(frames) / reader.processingFormat().sampleRate > maximumSeconds + 1)
            break;
    }
    return double(frames) / reader.processingFormat().sampleRate;
}

// `reason` is already in the interface language.
FileError readError(const QString& path, const QString& reason)
{
    return FileError{kavu::tr("No se pudo leer el archivo %1: %2").arg(QFileInfo(path).fileName(), reason)};
}

} // namespace

// SHA-256 as 64 hex digits, read in pieces of 1 MiB so that a large file never sits in memory
// whole.
std::expected<QString, FileError> contentHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(readError(path, ErrorText::file(errno, file.errorString(), path)));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray chunk = file.read(hashChunk);
        // An empty read means either the end or a failure; only the file's error state tells them
        // apart, and without that check a broken read would give the hash of half a file.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return std::unexpected(readError(path, ErrorText::file(errno, file.errorString(), path)));
            break;
        }
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The length is checked first because hashing reads the whole file; one that is too short or too
// long is refused before that.
std::expected<Info, Error> inspect(const QString& path, const Clock& clock, const Hasher& hasher)
{
    auto reader = AudioFileReader::open(path);
    if (!reader)
        return std::unexpected(Failure::unreadable);
    const auto duration = durationOf(*reader);
    reader.reset();
    if (!duration)
        return std::unexpected(Failure::unreadable);
    if (*duration <= minimumSeconds)
        return std::unexpected(Failure::empty);
    if (*duration > maximumSeconds)
        return std::unexpected(Failure::tooLong);

    auto hash = hasher(path);
    if (!hash)
        return std::unexpected(hash.error());

    const QFileInfo info(path);
    const QDateTime now = clock.now();
    // The modification time is preferred and the creation time stands in when there is none. A
    // time later than the clock's, or one whose start could not be stored, gives way to now. A
    // file written at 11:00 that lasts 1800 s is dated 10:30.
    QDateTime written = info.fileTime(QFileDevice::FileModificationTime);
    if (!written.isValid())
        written = info.fileTime(QFileDevice::FileBirthTime);
    // A file time the meeting could not store back is no estimate at all.
    if (!written.isValid() || written > now || !isStorableDate(written.addMSecs(-qint64(*duration * 1000.0))))
        written = now;

    Info result;
    result.duration = *duration;
    result.hash = *hash;
    // The file is taken to have been written when the recording ended.
    result.recordedAt = written.addMSecs(-qint64(*duration * 1000.0));
    // Only the last suffix goes: "talk.part1.mp3" becomes "talk.part1".
    result.name = info.completeBaseName();
    return result;
}

std::expected<void, Error> convert(const QString& source, const QString& destination)
{
    // Checked apart from decoding, so that a file without read permission gets its own message and
    // not the one for an unknown format.
    if (!QFileInfo(source).isReadable())
        return std::unexpected(readError(source, kavu::tr("no se puede abrir")));
    auto reader = AudioFileReader::open(source);
    if (!reader)
        return std::unexpected(Failure::unreadable);
    // Opened only after the source has proved decodable, so a refused source creates no
    // destination.
    auto writer = PCMFileWriter::open(destination, std::nullopt);
    if (!writer)
        return std::unexpected(writer.error());

    const quint32 chunkFrames = quint32(reader->processingFormat().sampleRate);
    quint64 decoded = 0;
    for (int second = 1;; ++second) {
        // A new chunk every round, because the writer takes it over.
        auto chunk = PcmBuffer::make(reader->processingFormat(), chunkFrames);
        if (!chunk)
            break;
        if (auto read = reader->read(*chunk); !read) {
            (*writer)->close();
            // Removed after closing, so that no partial track is left behind.
            QFile::remove(destination);
            // The decoder's own words go to the log.
            logWarning(QStringLiteral("%1: %2").arg(source, read.error()));
            return std::unexpected(readError(source, ErrorText::text(ErrorText::Cause::damagedFile)));
        }
        if (chunk->frameLength() == 0)
            break;
        // Counted before the chunk is moved away below.
        decoded += chunk->frameLength();
        (*writer)->append(std::move(*chunk));
        // Decoding outpaces the writer; keep a three-hour file out of memory.
        if (second % queuedSeconds == 0)
            (*writer)->waitUntilWritten();
    }
    (*writer)->close();
    // Asked after closing, when no more writes are to come.
    if ((*writer)->writeFailed())
        return std::unexpected(Failure::unreadable);
    // Damaged packets are skipped one by one; a file whose packets are mostly
    // damaged would otherwise become a track of far less than it claims.
    const double decodedSeconds = double(decoded) / reader->processingFormat().sampleRate;
    // Without a stated length the limit is 0 and only a file that gave no samples is refused. With
    // 3600 s stated, 1700 s decoded is below the half of 1800 and is refused, while 1900 s passes.
    if (const auto stated = reader->statedDuration(); decodedSeconds < (stated ? *stated : 0.0) * 0.5 || decoded == 0) {
        QFile::remove(destination);
        return std::unexpected(Failure::unreadable);
    }
    return {};
}

QStringList contentTypes()
{
    return {QStringLiteral("audio/*"), QStringLiteral("audio/mp4"), QStringLiteral("audio/mpeg"),
            QStringLiteral("audio/x-wav"), QStringLiteral("audio/x-aiff")};
}

} // namespace kavu::AudioImport
