#pragma once

#include "records/Speaker.h"

#include <QColor>

#include <vector>

namespace kavu {

// The colours that tell speakers apart on the meeting page: the user in the
// brand colour's text shade, "others" purple, and persons cycling through eight colours,
// so person 9 shares person 1's colour. Names are small text, so each colour
// has a light- and a dark-scheme shade that reads at 4.5:1 or more on the
// window, the page and the 15 % chip tint of its scheme.
class SpeakerPalette {
public:
    // The speaker's colour in the light or dark scheme.
    static QColor color(const Speaker& speaker, bool dark = false);
    // Every person colour of a scheme, in cycle order.
    static std::vector<QColor> persons(bool dark);
};

} // namespace kavu
