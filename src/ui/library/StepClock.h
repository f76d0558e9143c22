#pragma once

#include "records/Meeting.h"

#include <QDateTime>

#include <vector>

namespace kavu {

// When each meeting's current processing step began, as this process saw it:
// the stored record keeps only the step's text. The library notes every
// meeting's step as the store changes, so a page opened later still counts
// from the step's start.
class StepClock {
public:
    // The moment the meeting's current step was first seen; a new step starts
    // `now`. Invalid when the meeting is not being transcribed or summarised.
    static QDateTime since(const Meeting& meeting, const QDateTime& now);
    static void note(const std::vector<Meeting>& meetings, const QDateTime& now);
};

} // namespace kavu
