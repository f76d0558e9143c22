#pragma once

namespace kavu {

class AppModel;
class AudioServer;

// "base" and "small" name themselves; any other name is the large model.
bool selectedModelOnDisk(const AppModel& model);
// The whole part of a fraction in percent: 0.999 is 99, never rounded up.
int wholePercent(double fraction);
// A desktop asks no consent for the microphone: it is usable when the sound
// server has a default source that is a real input, not a sink's monitor.
bool microphoneAvailable(AudioServer& audio);

} // namespace kavu
