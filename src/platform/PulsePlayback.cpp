/*
 * Plays a block of samples through PulseAudio's blocking simple API on a pool thread, so the
 * caller only holds a future. Failures are logged and become false.
 */
#include "PulsePlayback.h"

#include "foundation/Log.h"

#include <QtConcurrentRun>

#include <pulse/error.h>
#include <pulse/simple.h>

namespace kavu {

QFuture<bool> playOnDefaultOutput(QByteArray samples, int rate)
{
    return QtConcurrent::run([samples = std::move(samples), rate] {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(rate), 1};
        int error = 0;
        pa_simple* stream =
            pa_simple_new(nullptr, "Kavu", PA_STREAM_PLAYBACK, nullptr, "sonido de prueba", &spec, nullptr, nullptr, &error);
        if (!stream) {
            logWarning(QStringLiteral("no se pudo reproducir el sonido de prueba: %1")
                           .arg(QString::fromUtf8(pa_strerror(error))));
            return false;
        }
        // The write returns once the samples are handed over, not once they are heard; the drain
        // waits for the rest, which freeing the stream would otherwise cut off. A failed write
        // skips the drain.
        const bool played = pa_simple_write(stream, samples.constData(), size_t(samples.size()), &error) == 0
                            && pa_simple_drain(stream, &error) == 0;
        if (!played)
            logWarning(QStringLiteral("no se pudo reproducir el sonido de prueba: %1")
                           .arg(QString::fromUtf8(pa_strerror(error))));
        pa_simple_free(stream);
        return played;
    });
}

} // namespace kavu
