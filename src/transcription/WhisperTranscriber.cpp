/*
 * Reads a WAV track into float samples, runs whisper.cpp over them and collects the segments that
 * pass the filter. Public requests are queued on a pool of one thread, where they share the
 * decoding state and the observer; a request's result or error comes back through its future. A
 * transcription goes from reading the samples through building the parameters and admission by
 * WhisperRun to decoding, and its segments must be collected before the next run on the same
 * state. Language detection takes the same path with samples from the caller and stops at the
 * language.
 */
#include "transcription/WhisperTranscriber.h"

#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"
#include "models/WhisperFiles.h"
#include "audio/WAVRepair.h"
#include "transcription/WhisperRun.h"
#include "transcription/WhisperText.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace kavu {

namespace {

// One second at 16 kHz; a track no longer than this gives an empty result, not an error.
constexpr qsizetype shortestTrack = 16000;
constexpr size_t shortestDetection = 48000;
// One minute at 16 kHz. Reading in blocks keeps the raw bytes small beside the growing samples:
// 1,920,000 bytes at a time for 16-bit mono.
constexpr qint64 readBlockFrames = 960000;
// A format chunk's fields, up to the extensible sub-format's tag.
constexpr qint64 fmtFieldBytes = 26;

// Copies the bytes because a position in a char buffer need not be aligned for a quint32.
quint32 le32(const char* p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

QString TranscriptionError::errorDescription() const
{
    switch (kind) {
    case Kind::modelLoadFailed: return tr("No se pudo cargar el modelo %1.").arg(fileName);
    case Kind::whisperFailed: return tr("whisper.cpp devolvió el error %1.").arg(code);
    case Kind::unreadableTrack: return detail;
    }
    return {};
}

TranscriptionResult<std::unique_ptr<WhisperTranscriber>> WhisperTranscriber::create(WhisperModel model)
{
    const QString path = model.fileURL();
    const TranscriptionError failed = TranscriptionError::modelLoad(QFileInfo(path).fileName());
    // The check comes first because WhisperWeights::load does not look at the file itself. A
    // failed load passes null weights on to WhisperState::make, which returns null in turn, so
    // both failures end in the same error.
    if (!isLoadableWhisperModel(path))
        return std::unexpected(failed);
    auto state = WhisperState::make(WhisperWeights::load(path));
    if (!state)
        return std::unexpected(failed);
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<WhisperTranscriber>(new WhisperTranscriber(std::move(state), model));
}

WhisperTranscriber::WhisperTranscriber(std::unique_ptr<WhisperState> state, WhisperModel model)
    : m_state(std::move(state)), m_model(model)
{
    // One thread is what keeps two requests from using m_state at once; further requests wait in
    // the pool's queue. Without an expiry the thread stays alive between requests.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

WhisperTranscriber::~WhisperTranscriber()
{
    // The queued tasks hold a bare `this`, so they have to finish before any member is destroyed.
    m_worker.waitForDone();
}

int WhisperTranscriber::threadCount()
{
    // With 4 processors this gives 2 threads, with 8 it gives 6, and from 10 on it stays at 8. The
    // lower bound also covers one or two processors, where the subtraction would leave nothing.
    return std::clamp(QThread::idealThreadCount() - 2, 2, 8);
}

QFuture<TranscriptionResult<std::vector<WhisperSegment>>>
WhisperTranscriber::transcribe(const QString& path, const QString& language, const QString& vocabulary)
{
    return QtConcurrent::run(&m_worker, [this, path, language, vocabulary] { return run(path, language, vocabulary); });
}

QFuture<std::optional<QString>> WhisperTranscriber::detectLanguage(std::vector<float> samples)
{
    // The task owns the samples, so nothing of the caller's has to outlive this call.
    return QtConcurrent::run(&m_worker, [this, samples = std::move(samples)] { return runDetection(samples); });
}

TranscriptionResult<std::vector<float>> WhisperTranscriber::readSamples(const QString& path)
{
    // Mending comes before opening, because the size taken at opening bounds the reads below.
    WAVRepair::repairIfNeeded(path);
    auto unreadable = [&](const QString& why) {
        return std::unexpected(TranscriptionError::unreadable(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why)));
    };
    // A FIFO in its place would hold this worker, a device never end.
    QFile file;
    const auto opened = openRegularFile(path, QIODevice::ReadOnly, file);
    if (!opened)
        return unreadable(opened.error().message);
    // Every claim of the header is bound by what the file held when opened.
    const qint64 fileSize = *opened;
    char riff[12];
    if (file.read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return unreadable(tr("no es un archivo WAV"));

    quint16 format = 0;
    quint16 channels = 0;
    quint16 bits = 0;
    bool haveFormat = false;
    // Walks the chunks in file order and leaves only by a return: with the samples at the data
    // chunk, or with an error, at the latest when no further chunk header can be read. The format
    // chunk must therefore come before the data.
    while (true) {
        char chunk[8];
        if (file.read(chunk, 8) != 8)
            return unreadable(tr("no tiene datos de audio"));
        const quint32 length = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The length is the file's word: one beyond the file's end is damage,
            // and only the fields used here are read, whatever it claims.
            if (length < 16 || length > fileSize - file.pos())
                return unreadable(tr("el bloque de formato está dañado"));
            const QByteArray fmt = file.read(std::min<qint64>(length, fmtFieldBytes));
            if (fmt.size() < 16)
                return unreadable(tr("el bloque de formato está dañado"));
            // The format tag is at byte 0, the channel count at 2 and the bits per sample at 14,
            // all within the 16 bytes checked above.
            std::memcpy(&format, fmt.constData(), 2);
            std::memcpy(&channels, fmt.constData() + 2, 2);
            std::memcpy(&bits, fmt.constData() + 14, 2);
            if (format == 0xFFFE && fmt.size() >= 26) // extensible: the sub-format's first two bytes
                std::memcpy(&format, fmt.constData() + 24, 2);
            haveFormat = true;
            // The position is already past the bytes read, so only the rest is skipped, plus the
            // pad byte that follows a chunk of odd length. With a length of 40, 26 bytes were read
            // and 14 are left to skip.
            if (!file.seek(file.pos() + (length - fmt.size()) + (length % 2)))
                return unreadable(tr("el bloque de formato está dañado"));
            continue;
        }
        if (std::memcmp(chunk, "data", 4) != 0) {
            if (!file.seek(file.pos() + length + (length % 2)))
                return unreadable(tr("no tiene datos de audio"));
            continue;
        }
        // Accepts 16-bit integer and 32-bit float samples. Passing this test also means that a
        // frame has at least 2 bytes, so the division below is never by zero.
        if (!haveFormat || channels == 0 || !((format == 1 && bits == 16) || (format == 3 && bits == 32)))
            return unreadable(tr("formato de muestras no admitido"));
        const int frameBytes = channels * bits / 8;
        // A data chunk that claims more than the file holds is cut to what is there, and an
        // incomplete last frame is dropped: 1001 bytes of 16-bit mono give 500 frames.
        const qint64 dataBytes = std::clamp<qint64>(fileSize - file.pos(), 0, length);
        const qint64 frames = dataBytes / frameBytes;
        std::vector<float> samples;
        samples.reserve(size_t(frames));
        qint64 left = frames;
        while (left > 0) {
            const qint64 block = std::min(left, readBlockFrames);
            const QByteArray bytes = file.read(block * frameBytes);
            // The size was measured at opening, so a short read means a failed read or a file that
            // has shrunk since. The track then fails as a whole instead of coming back cut.
            if (bytes.size() < block * frameBytes)
                return unreadable(file.errorString());
            for (qint64 i = 0; i < block; ++i) {
                const char* frame = bytes.constData() + i * frameBytes; // first channel
                if (format == 1) {
                    qint16 v;
                    std::memcpy(&v, frame, 2);
                    // Maps −32768 to −1.0 and 32767 to just under 1.0, the range whisper.cpp works
                    // with.
                    samples.push_back(float(v) / 32768.0f);
                } else {
                    float v;
                    std::memcpy(&v, frame, 4);
                    samples.push_back(v);
                }
            }
            left -= block;
        }
        return samples;
    }
}

TranscriptionResult<std::vector<WhisperSegment>>
WhisperTranscriber::run(const QString& path, const QString& language, const QString& vocabulary)
{
    auto samples = readSamples(path);
    if (!samples)
        return std::unexpected(samples.error());
    if (qsizetype(samples->size()) <= shortestTrack)
        return std::vector<WhisperSegment>{};
    // One whisper.cpp call counts samples in 32 bits: about 37 hours.
    if (samples->size() > size_t(std::numeric_limits<int>::max()))
        samples->resize(size_t(std::numeric_limits<int>::max()));

    // The parameters keep bare pointers into these three arrays, so they are named locals that
    // live until the run is over.
    const QByteArray languageBytes = language.toUtf8();
    const QByteArray prompt = vocabulary.toUtf8();
    const QByteArray vadPath = usableVadModelPath(WhisperModel::vadFileURL());

    whisper_full_params params = whisperTranscriptionParams(languageBytes, prompt, vadPath);
    // Polled during both the voice pass and the decoding, so a long run can end early when the
    // runs are told to stop.
    params.abort_callback = [](void*) { return WhisperRun::ending(); };
    params.n_threads = m_cores.threads(params.n_threads);
    if (m_observer)
        m_observer(params);

    // Held by name until this function returns, so that it covers the decoding and the reading of
    // its results. When it is refused the error carries −1, the code WhisperState::full also gives
    // for a failed voice pass.
    const WhisperRun admitted;
    if (!admitted)
        return std::unexpected(TranscriptionError::whisper(-1));
    const int result = m_state->full(params, *samples);
    if (result != 0)
        return std::unexpected(TranscriptionError::whisper(result));
    return collectWhisperSegments(*m_state, *samples);
}

whisper_full_params whisperTranscriptionParams(const QByteArray& language, const QByteArray& prompt,
                                               const QByteArray& vadPath)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = WhisperTranscriber::threadCount();
    params.translate = false;
    // The state is used again for the next track; without this, text decoded earlier could serve
    // as the prompt for unrelated audio.
    params.no_context = true;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.token_timestamps = true;
    params.suppress_blank = true;
    // A window that fails the entropy or probability threshold below is decoded again with the
    // temperature raised by this step.
    params.temperature_inc = 0.2f;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.language = language.constData();
    params.detect_language = false;
    if (!prompt.isEmpty()) {
        params.initial_prompt = prompt.constData();
        // Repeats the prompt for each window of a long track; otherwise the vocabulary would help
        // only at the beginning.
        params.carry_initial_prompt = true;
    }
    if (!vadPath.isEmpty()) {
        // WhisperState::full acts on this flag itself and runs the voice pass before decoding.
        params.vad = true;
        params.vad_model_path = vadPath.constData();
        params.vad_params = whisper_vad_default_params();
    }
    return params;
}

std::vector<WhisperSegment> collectWhisperSegments(const WhisperState& run, std::span<const float> samples,
                                                   double offset)
{
    whisper_context* context = run.context();
    whisper_state* state = run.state();
    // Segment and token ends can run past the audio: keep them on it.
    const double length = double(samples.size()) / WhisperText::sampleRate;
    // Turns hundredths into seconds within the audio: on a 10 s track 734 becomes 7.34 and 1050
    // becomes 10.
    auto clamp = [length](int64_t hundredths) { return std::clamp(double(hundredths) / 100.0, 0.0, length); };

    const whisper_token eot = whisper_token_eot(context);
    WhisperText::SegmentFilter filter(samples);
    std::vector<WhisperSegment> kept;
    const int count = run.segmentCount();
    for (int i = 0; i < count; ++i) {
        WhisperSegment segment;
        segment.text = QString::fromUtf8(whisper_full_get_segment_text_from_state(state, i)).trimmed();
        segment.start = clamp(run.time(whisper_full_get_segment_t0_from_state(state, i)));
        segment.end = clamp(run.time(whisper_full_get_segment_t1_from_state(state, i)));
        // The filter finds the segment's samples by its times, so it has to see them before
        // `offset` is added.
        if (!filter.keep(segment))
            continue;
        std::vector<WhisperText::Token> tokens;
        const int n = whisper_full_n_tokens_from_state(state, i);
        for (int j = 0; j < n; ++j) {
            // Ids from the end-of-text token upwards are control and timestamp tokens, which are
            // not part of the spoken text.
            if (whisper_full_get_token_id_from_state(state, i, j) >= eot)
                continue;
            const char* text = whisper_full_get_token_text_from_state(context, state, i, j);
            if (!text || !*text)
                continue;
            // Clamped first and moved afterwards: with 10 s of audio and an offset of 60, token
            // times stay between 60 and 70. The text is copied, and may hold only part of a
            // character until the words are joined.
            tokens.push_back({QByteArray(text), offset + clamp(run.time(whisper_full_get_token_t0_from_state(state, i, j))),
                              offset + clamp(run.time(whisper_full_get_token_t1_from_state(state, i, j)))});
        }
        segment.words = WhisperText::words(tokens);
        segment.start += offset;
        segment.end += offset;
        kept.push_back(std::move(segment));
    }
    return kept;
}

std::optional<QString> WhisperTranscriber::runDetection(const std::vector<float>& samples)
{
    // Needs more than 3 s at 16 kHz. Here, as with a refused or failed run, the caller gets no
    // language and no reason.
    if (samples.size() <= shortestDetection)
        return std::nullopt;
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = m_cores.threads(threadCount());
    params.print_progress = false;
    params.print_realtime = false;
    params.language = "auto";
    // Makes whisper.cpp return once the language is known, without decoding text. VAD stays off by
    // default, so the samples reach it whole.
    params.detect_language = true;
    params.abort_callback = [](void*) { return WhisperRun::ending(); };
    if (m_observer)
        m_observer(params);
    const WhisperRun admitted;
    if (!admitted)
        return std::nullopt;
    const size_t count = std::min(samples.size(), size_t(std::numeric_limits<int>::max()));
    if (m_state->full(params, std::span<const float>(samples.data(), count)) != 0)
        return std::nullopt;
    const int id = whisper_full_lang_id_from_state(m_state->state());
    if (id < 0)
        return std::nullopt;
    const char* code = whisper_lang_str(id);
    if (!code)
        return std::nullopt;
    return QString::fromUtf8(code);
}

} // namespace kavu
