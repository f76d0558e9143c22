#pragma once

// Start-up timings, printed to standard error when KAVU_STARTUP_TRACE is
// set: one line per step with the time since main, the main thread's
// processor time and the peak resident memory, so a slow start can be
// pinned down on the user's own machine and measured by the benchmarks.
namespace kavu::StartupTrace {

// Starts the clock; call first thing in main, on the main thread.
void begin();

// Whether the switch is on (read once, at begin()).
bool enabled();

// One line for a finished step; nothing when the switch is off. Any thread.
void step(const char* name);

} // namespace kavu::StartupTrace
