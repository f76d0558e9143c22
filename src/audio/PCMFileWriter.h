#pragma once

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "platform/PcmBuffer.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace kavu {

class SerialQueue;
class TrackConverter;

// Seconds on a monotonic clock that the wall clock's changes don't move.
double systemUptime();

// Where a track writer reads the time; tests give their own.
struct WriterClocks {
    std::function<double()> uptime = &systemUptime;
    const Clock* wall = &Clock::system();
};

// Writes audio buffers of any linear-PCM format into one track file: 16 kHz,
// mono, 16-bit WAV. With a shared start, late audio is preceded by silence so
// both tracks of a recording keep one time line.
class PCMFileWriter {
public:
    using Tee = std::function<void(const PcmBuffer&)>;

    using Clocks = WriterClocks;

    // float32, 16000 Hz, one channel, not interleaved: every buffer written,
    // every silence buffer and every buffer given to the tee.
    static PcmFormat targetFormat();

    static std::expected<std::unique_ptr<PCMFileWriter>, FileError>
    open(const QString& path, std::optional<QDateTime> alignedTo, Tee tee = {}, Clocks clocks = {});

    // Same, over a device already open for writing and seeking.
    static std::expected<std::unique_ptr<PCMFileWriter>, FileError>
    open(std::unique_ptr<QIODevice> device, const QString& name, std::optional<QDateTime> alignedTo,
         Tee tee = {}, Clocks clocks = {});

    // Closes the file, after writing everything appended.
    ~PCMFileWriter();

    PCMFileWriter(const PCMFileWriter&) = delete;
    PCMFileWriter& operator=(const PCMFileWriter&) = delete;

    // Any thread; returns at once. The buffer's arrival time is read here.
    void append(PcmBuffer buffer);

    // Writes every buffer appended so far, then the final sizes, and closes.
    // Later appends are ignored.
    void close();

    // Returns once every buffer appended so far is on disk.
    void waitUntilWritten();

    double secondsWithSound();
    bool writeFailed();
    qint64 framesWritten();
    QString queueLabel() const;

private:
    PCMFileWriter(std::unique_ptr<QIODevice> device, const QString& name, std::optional<QDateTime> alignedTo,
                  Tee tee, Clocks clocks);

    bool writeHeader(quint32 dataBytes);
    void fillGap(const PcmBuffer& buffer, double arrivedAt);
    void write(const PcmBuffer& buffer);
    bool writeOutput(const PcmBuffer& output);
    void finish();

    // Touched only on the queue after construction.
    std::unique_ptr<QIODevice> m_file;
    std::unique_ptr<TrackConverter> m_converter;
    bool m_writeFailed = false;
    std::optional<double> m_alignmentStart;
    qint64 m_framesWritten = 0;
    double m_soundSeconds = 0;
    Tee m_tee;
    Clocks m_clocks;
    // Last, so it is joined before the fields its work uses go away.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace kavu
