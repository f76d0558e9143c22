#pragma once

#include <ggml-backend.h>
#include <ggml.h>

#include <cstdio>
#include <mutex>

namespace kavu::test {

// whisper and llama find no compute device until the CPU backends that
// Debian ships as plugins are loaded; loading twice registers them twice.
inline void loadBackendsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { ggml_backend_load_all(); });
}

// Log callback for whisper_log_set / llama_log_set: the libraries log every
// tensor at load, which buries a failing test's own messages.
inline void warningsOnly(ggml_log_level level, const char* text, void*)
{
    static ggml_log_level last = GGML_LOG_LEVEL_NONE;
    if (level != GGML_LOG_LEVEL_CONT)
        last = level;
    if (last >= GGML_LOG_LEVEL_WARN)
        std::fputs(text, stderr);
}

} // namespace kavu::test
