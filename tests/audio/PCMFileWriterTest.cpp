/*
 * Passes generated buffers to PCMFileWriter and checks the WAV file, the buffers handed to the tee
 * callback and the counters. append() may return before a buffer is written, so the tests call
 * close() or waitUntilWritten() before they read the file or the frame count. TimedWriter replaces
 * the clocks, which makes a buffer's arrival time a test input, and FailDevice replaces the file
 * where a write has to fail. The output is 16 kHz mono with 16-bit samples after a 44-byte header,
 * so n frames make a file of 44 + 2n bytes.
 */
#include "AudioTestSupport.h"
#include "audio/PCMFileWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <mutex>

using namespace kavu;
using namespace kavu::test;

namespace {

// A writer whose uptime and wall clock the test sets.
struct TimedWriter {
    // Has to stay above path, whose initialiser uses it: members are initialised in the order of
    // declaration.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("mic.wav"));
    // Shared with the clock function, which keeps its own reference, and atomic because the writer
    // may read it from another thread.
    std::shared_ptr<std::atomic<double>> uptime = std::make_shared<std::atomic<double>>(1024.0);
    FixedClock wall{QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::UTC)};
    std::mutex teeMutex;
    std::vector<std::pair<quint32, float>> teeBuffers; // frames, peak
    // Declared last so that it is destroyed first: the tee callback uses this object's mutex and
    // list, and the clocks point at wall.
    std::unique_ptr<PCMFileWriter> writer;

    // An empty value opens the writer without a shared start; 0.0 means the recording starts at
    // the moment of opening.
    explicit TimedWriter(std::optional<double> startSecondsAgo)
    {
        std::optional<QDateTime> start;
        if (startSecondsAgo)
            start = wall.now().addMSecs(-qint64(*startSecondsAgo * 1000));
        PCMFileWriter::Clocks clocks;
        clocks.uptime = [u = uptime] { return u->load(); };
        clocks.wall = &wall;
        auto opened = PCMFileWriter::open(path, start, [this](const PcmBuffer& b) {
            std::lock_guard lock(teeMutex);
            EXPECT_EQ(b.format(), PCMFileWriter::targetFormat());
            teeBuffers.emplace_back(b.frameLength(), b.peakOfFirstChannel());
        }, clocks);
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return from the function
        // and cannot be used in a constructor.
        EXPECT_TRUE(opened.has_value());
        writer = std::move(*opened);
    }

    // Appends `buffer` as if it arrived `secondsAfterStart` after the shared start.
    void appendAt(double secondsAfterStart, PcmBuffer buffer)
    {
        // The time is set first because append() takes it as the arrival time. The base must equal
        // the initial value of uptime, which stands for the moment of opening.
        uptime->store(1024.0 + secondsAfterStart);
        writer->append(std::move(buffer));
    }

    // Tells inserted silence from sound by a peak of exactly 0, so a test that appends a buffer of
    // zeros would see it listed here too.
    std::vector<quint32> silentTeeLengths()
    {
        std::lock_guard lock(teeMutex);
        std::vector<quint32> lengths;
        for (auto [frames, peak] : teeBuffers)
            if (peak == 0)
                lengths.push_back(frames);
        return lengths;
    }
};

} // namespace

TEST(PCMFileWriter, Converts48kStereoTo16kMonoOfTheSameLength)
{
    TimedWriter t(std::nullopt);
    quint64 phase = 0;
    for (int i = 0; i < 20; ++i) { // 2 s in 100 ms buffers
        // 20 × 4800 = 96000 frames at 48 kHz are 2 s, or 32000 frames at 16 kHz. The phase carries
        // on so that the wave has no jump between buffers.
        t.writer->append(sine(48000, 2, 4800, 440, 0.5f, true, phase));
        phase += 4800;
    }
    t.writer->close();
    EXPECT_FALSE(t.writer->writeFailed());

    auto wav = readWav(t.path);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format, 1);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->rate, 16000u);
    EXPECT_EQ(wav->bits, 16);
    // The RIFF size leaves out the first 8 bytes and the data size the whole header: 32000 frames
    // give a file of 64044 bytes, with sizes 64036 and 64000.
    EXPECT_EQ(wav->riffSize, quint32(wav->fileSize - 8));
    EXPECT_EQ(wav->dataSize, quint32(wav->fileSize - 44));
    EXPECT_NEAR(double(wav->samples.size()), 32000.0, 2.0);
    // Both channels carried the wave: the downmix keeps it well above silence.
    EXPECT_GT(wav->peak(), 8000);
    // Amplitude 0.5 is about 16384 in 16 bits; adding the two channels instead of averaging them
    // would reach full scale.
    EXPECT_LT(wav->peak(), 32767);
    EXPECT_NEAR(t.writer->secondsWithSound(), 2.0, 0.01);

    std::lock_guard lock(t.teeMutex);
    ASSERT_FALSE(t.teeBuffers.empty());
    EXPECT_NEAR(double(t.teeBuffers.front().first), 1600.0, 64.0);
}

TEST(PCMFileWriter, ANewInputFormatGetsItsOwnConverter)
{
    TimedWriter t(std::nullopt);
    t.writer->append(sine(48000, 2, 48000, 300, 0.5f));
    t.writer->append(sine(44100, 1, 44100, 300, 0.5f));
    // An empty buffer in a third format must neither add frames nor mark a failure.
    t.writer->append(PcmBuffer(*PcmBuffer::make({22050, 1, SampleType::int16, true}, 0)));
    t.writer->close();
    EXPECT_FALSE(t.writer->writeFailed());
    EXPECT_NEAR(double(t.writer->framesWritten()), 32000.0, 80.0);
}

TEST(PCMFileWriter, LateAudioIsPrecededBySilenceOnlyWithASharedStart)
{
    struct Case { const char* name; std::optional<double> startAgo; double firstSampleAt; std::vector<quint32> silence; };
    // In the 0.5 s row the buffer arrives at 0.625 s and lasts 0.125 s, so its first sample
    // belongs at 0.5 s and 8000 frames of silence go before it. A gap of 0.25 s is left unfilled.
    // A first sample before the start adds no silence and loses no audio.
    const std::vector<Case> cases = {
        {"no shared start", std::nullopt, 3.0, {}},
        {"0.2 s late is jitter", 0.0, 0.25, {}},
        {"0.5 s late", 0.0, 0.5, {8000}},
        {"writer ahead of time", 0.0, -1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimedWriter t(c.startAgo);
        // 2000 frames at 16 kHz = 0.125 s, taken to arrive after its last sample.
        t.appendAt(c.firstSampleAt + 0.125, sine(16000, 1, 2000, 500, 0.5f));
        t.writer->close();
        EXPECT_EQ(t.silentTeeLengths(), c.silence);
        quint32 silent = 0;
        for (auto s : c.silence)
            silent += s;
        EXPECT_EQ(t.writer->framesWritten(), qint64(silent + 2000));
        auto wav = readWav(t.path);
        ASSERT_TRUE(wav);
        ASSERT_EQ(wav->samples.size(), size_t(silent + 2000));
        for (quint32 i = 0; i < silent; ++i)
            ASSERT_EQ(wav->samples[i], 0) << i;
    }
}

TEST(PCMFileWriter, AHoleIsFilledWithSilenceInOneSecondPieces)
{
    TimedWriter t(0.0);
    t.appendAt(0.125, sine(16000, 1, 2000, 500, 0.5f));
    // The next buffer's first sample comes 2.5 s after the first one's last.
    t.appendAt(0.125 + 2.5 + 0.125, sine(16000, 1, 2000, 500, 0.5f));
    t.writer->close();
    // The first buffer ends at 0.125 s and the second begins at 2.625 s, so 2.5 s × 16000 = 40000
    // frames are missing: two full seconds and a rest of 8000.
    EXPECT_EQ(t.silentTeeLengths(), (std::vector<quint32>{16000, 16000, 8000}));
    EXPECT_EQ(t.writer->framesWritten(), 2000 + 40000 + 2000);
    // Silence never counts as sound.
    EXPECT_NEAR(t.writer->secondsWithSound(), 0.25, 1e-9);
}

TEST(PCMFileWriter, SoundNeedsAPeakAboveOneHundredth)
{
    // A peak of 0.01 does not count yet. Above it the whole buffer counts, even with a single loud
    // sample: 8000 frames at 16 kHz are 0.5 s.
    const std::vector<std::pair<float, double>> cases = {{0.0f, 0.0}, {0.01f, 0.0}, {0.011f, 0.5}, {0.9f, 0.5}};
    for (auto [peak, seconds] : cases) {
        SCOPED_TRACE(peak);
        TimedWriter t(std::nullopt);
        t.writer->append(spike(16000, 8000, peak));
        EXPECT_DOUBLE_EQ(t.writer->secondsWithSound(), seconds);
    }
}

TEST(PCMFileWriter, EmptyBuffersAndBuffersAfterCloseChangeNothing)
{
    TimedWriter t(0.0);
    // Room for 16 frames, but the frame length is never set, so the buffer holds none.
    t.appendAt(0.0, *PcmBuffer::make({48000, 2, SampleType::float32, false}, 16));
    t.writer->waitUntilWritten();
    EXPECT_EQ(t.writer->framesWritten(), 0);
    t.appendAt(0.125, sine(16000, 1, 2000, 500, 0.5f));
    t.writer->close();
    const qint64 size = QFileInfo(t.path).size();
    EXPECT_EQ(size, 44 + 2 * 2000);
    t.appendAt(0.5, sine(16000, 1, 2000, 500, 0.5f));
    // A second close() must not change the finished file either.
    t.writer->close();
    EXPECT_EQ(QFileInfo(t.path).size(), size);
    EXPECT_EQ(t.writer->framesWritten(), 2000);
}

TEST(PCMFileWriter, CloseWaitsForEveryAppendedBuffer)
{
    TimedWriter t(std::nullopt);
    for (int i = 0; i < 200; ++i)
        t.writer->append(sine(16000, 1, 1600, 440, 0.5f, false, quint64(i) * 1600));
    t.writer->close();
    // Each buffer is 0.1 s, so the 200 make 20 s and 640044 bytes; a size read after close() that
    // fell short would mean buffers were still waiting.
    EXPECT_EQ(QFileInfo(t.path).size(), 44 + 2 * 200 * 1600);
    EXPECT_NEAR(t.writer->secondsWithSound(), 20.0, 1e-6);
    auto wav = readWav(t.path);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples.size(), size_t(200 * 1600));
}

TEST(PCMFileWriter, AFailedWriteIsMarkedAndLaterBuffersAreStillTried)
{
    // Header and first buffer take 44 + 3200 = 3244 bytes. The second buffer would need 3200 more
    // than that and is refused whole, the 40-frame spike brings the total to 3324, and the final
    // header's 44 bytes land exactly on the limit of 3368.
    auto device = std::make_unique<FailDevice>(44 + 2 * 1640 + 44);
    // Fetched before the move below, which leaves device null.
    const auto written = device->writtenCount();
    auto writer = PCMFileWriter::open(std::move(device), QStringLiteral("system.wav"), std::nullopt);
    ASSERT_TRUE(writer);
    EXPECT_EQ((*writer)->queueLabel(), QStringLiteral("kavu.writer.system.wav"));
    (*writer)->append(sine(16000, 1, 1600, 440, 0.5f));
    (*writer)->append(sine(16000, 1, 1600, 440, 0.5f)); // does not fit
    (*writer)->append(spike(16000, 40, 0.5f));          // fits again
    (*writer)->close();
    EXPECT_TRUE((*writer)->writeFailed());
    EXPECT_EQ((*writer)->framesWritten(), 1640);
    // The final header is written over the first one.
    EXPECT_EQ(*written, 44 + 2 * 1640 + 44);
}

TEST(PCMFileWriter, AHeaderThatCannotBeWrittenFailsTheOpen)
{
    // The limit of 10 bytes is below the 44 of the header, so the very first write fails.
    auto writer = PCMFileWriter::open(std::make_unique<FailDevice>(10), QStringLiteral("mic.wav"), std::nullopt);
    ASSERT_FALSE(writer);
    EXPECT_TRUE(writer.error().message.contains(QStringLiteral("mic.wav")));

    QTemporaryDir dir;
    auto missing = PCMFileWriter::open(dir.filePath(QStringLiteral("no/such/folder/mic.wav")), std::nullopt);
    ASSERT_FALSE(missing);
    // The system's English ("No such file or directory") goes to the log only.
    EXPECT_EQ(missing.error().message,
              QStringLiteral("No se pudo crear el archivo de audio mic.wav: No se pudo leer o escribir el archivo."));
}

TEST(PCMFileWriter, AnOutputBufferThatCannotBeAllocatedMarksTheFailure)
{
    TimedWriter t(std::nullopt);
    // Built before the limit is lowered, because sine() allocates a PcmBuffer itself and
    // dereferences the result unchecked.
    auto buffer = sine(48000, 2, 4800, 440, 0.5f);
    t.writer->waitUntilWritten();
    PcmBuffer::setAllocationLimit(1000);
    t.writer->append(std::move(buffer));
    // The conversion has to be over before the limit is raised again, or it might run late and
    // succeed.
    t.writer->waitUntilWritten();
    PcmBuffer::setAllocationLimit(std::numeric_limits<std::size_t>::max());
    t.writer->close();
    EXPECT_EQ(t.writer->framesWritten(), 0);
    EXPECT_TRUE(t.writer->writeFailed());
}

TEST(PcmBuffer, ADeepCopyIsIndependentAndSizedToItsFrames)
{
    auto source = sine(48000, 2, 100, 440, 0.5f);
    auto copy = source.deepCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->frameLength(), 100u);
    EXPECT_EQ(copy->frameCapacity(), 100u);
    // 0.75 lies above the wave's amplitude of 0.5, so the copy can hold it only if both share
    // memory.
    source.floatChannel(1)[10] = 0.75f;
    EXPECT_NE(copy->floatChannel(1)[10], 0.75f);
    EXPECT_EQ(copy->floatChannel(0)[10], source.floatChannel(0)[10]);

    PcmBuffer::setAllocationLimit(16);
    EXPECT_FALSE(source.deepCopy());
    // The limit is set for the class, not for one buffer, so leaving it at 16 would make
    // allocations in later tests fail.
    PcmBuffer::setAllocationLimit(std::numeric_limits<std::size_t>::max());
}
