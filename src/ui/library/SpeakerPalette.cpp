#include "SpeakerPalette.h"

#include <array>

namespace kavu {

namespace {

// purple, orange, teal, pink, green, indigo, brown, mint
constexpr std::array<QRgb, 8> persons = {
    qRgb(175, 82, 222), qRgb(255, 149, 0), qRgb(48, 176, 199), qRgb(255, 45, 85),
    qRgb(52, 199, 89),  qRgb(88, 86, 214), qRgb(162, 132, 94), qRgb(0, 199, 190),
};

} // namespace

QColor SpeakerPalette::color(const Speaker& speaker, const QColor& accent)
{
    switch (speaker.kind()) {
    case Speaker::Kind::me:
        return accent;
    case Speaker::Kind::others:
        return QColor(persons[0]);
    case Speaker::Kind::person:
        break;
    }
    // Entry (n - 1) mod 8, without overflow at the ends of the number range;
    // a stored zero or negative number still gets a colour.
    const qint64 size = qint64(persons.size());
    const qint64 index = (speaker.number() % size + size - 1) % size;
    return QColor(persons[size_t(index)]);
}

} // namespace kavu
