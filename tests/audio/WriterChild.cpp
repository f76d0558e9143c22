// Writes N tenth-second buffers into a track, says so, then waits to be
// killed without closing it.
#include "AudioTestSupport.h"
#include "audio/PCMFileWriter.h"

#include <QCoreApplication>

#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    auto writer = kavu::PCMFileWriter::open(QString::fromLocal8Bit(argv[1]), std::nullopt);
    if (!writer)
        return 1;
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i)
        (*writer)->append(kavu::test::sine(16000, 1, 1600, 440, 0.8f, false, quint64(i) * 1600));
    (*writer)->waitUntilWritten();
    std::printf("written %d\n", count);
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
