#pragma once

namespace kavu {

// Whisper runs end before the process does. Once exit begins, the runs under
// way are stopped and waited for, and later ones fail at once: a run left
// going, by a holder never destroyed, would compute inside ggml while the
// process unloads it.
class WhisperRun {
public:
    // Admitted unless the process is ending.
    WhisperRun();
    ~WhisperRun();
    WhisperRun(const WhisperRun&) = delete;
    WhisperRun& operator=(const WhisperRun&) = delete;

    explicit operator bool() const { return m_admitted; }

    // For a run's abort callback: the process is ending.
    static bool ending();

    // Called once a model has loaded, before any run: ggml's own objects,
    // freed at exit in the reverse order of their making, are made by then,
    // so the runs are stopped before them.
    static void stopAtExit();

private:
    bool m_admitted;
};

} // namespace kavu
