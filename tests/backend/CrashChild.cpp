// Installs the crash handler, then dies of a real segmentation fault.
#include "platform/CrashMarker.h"

// The undefined-behaviour sanitizer would stop the bad store with its own
// report and a plain exit; the test needs the fault itself.
__attribute__((no_sanitize("undefined"))) static void writeToNowhere()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

int main(int argc, char** argv)
{
    if (argc < 2 || !kavu::CrashMarker::install(QString::fromLocal8Bit(argv[1])))
        return 2;
    writeToNowhere();
    return 0;
}
