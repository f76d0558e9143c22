#pragma once

#include "records/Speaker.h"

#include <QColor>

#include <vector>

namespace kavu {

// The colours that tell speakers apart on the meeting page: the user in the
// accent colour, "others" purple, and persons cycling through eight colours,
// so person 9 shares person 1's colour. Names are small text, so each colour
// has a light- and a dark-scheme shade that reads at 4.5:1 or more on the
// window, the page and the 15 % chip tint of its scheme.
class SpeakerPalette {
public:
    // True for the speaker drawn in the accent colour, which the window's
    // palette gives, not this table.
    static bool usesAccent(const Speaker& speaker) { return speaker.kind() == Speaker::Kind::me; }
    // The speaker's colour; for the user, the accent colour passed in.
    static QColor color(const Speaker& speaker, const QColor& accent = QColor(), bool dark = false);
    // Every person colour of a scheme, in cycle order.
    static std::vector<QColor> persons(bool dark);
};

} // namespace kavu
