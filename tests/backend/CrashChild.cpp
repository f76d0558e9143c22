// Installs the crash handler, then dies of a real segmentation fault.
#include "platform/CrashMarker.h"

int main(int argc, char** argv)
{
    if (argc < 2 || !kavu::CrashMarker::install(QString::fromLocal8Bit(argv[1])))
        return 2;
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
