// Stands for any program of ours that computes with ggml: loads its backends
// and prints the OpenMP runtime's settings as the runtime read them at start.
#include "models/WhisperFiles.h"

#include <dlfcn.h>

int main()
{
    kavu::loadWhisperBackends();
    using Display = void (*)(int);
    const auto display = reinterpret_cast<Display>(::dlsym(RTLD_DEFAULT, "omp_display_env"));
    if (!display)
        return 2;
    display(1);
    return 0;
}
