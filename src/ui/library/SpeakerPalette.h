#pragma once

#include "records/Speaker.h"

#include <QColor>

namespace kavu {

// The colours that tell speakers apart on the meeting page: the user in the
// accent colour, "others" purple, and persons cycling through eight colours,
// so person 9 shares person 1's colour.
class SpeakerPalette {
public:
    // True for the speaker drawn in the accent colour, which the window's
    // palette gives, not this table.
    static bool usesAccent(const Speaker& speaker) { return speaker.kind() == Speaker::Kind::me; }
    // The speaker's colour; for the user, the accent colour passed in.
    static QColor color(const Speaker& speaker, const QColor& accent = QColor());
};

} // namespace kavu
