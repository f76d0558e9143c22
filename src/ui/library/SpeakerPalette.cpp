#include "SpeakerPalette.h"

#include "shell/Theme.h"

#include <array>

namespace kavu {

namespace {

// purple, orange, teal, pink, green, indigo, brown, mint: the same hues,
// darker on light backgrounds and lighter on dark ones, so a name reads on
// its chip (its colour at 15 %) over the style's window too.
constexpr std::array<QRgb, 8> lightPersons = {
    qRgb(139, 37, 191), qRgb(135, 79, 0),  qRgb(28, 101, 115), qRgb(180, 0, 35),
    qRgb(28, 106, 47),  qRgb(74, 72, 211), qRgb(111, 90, 64),  qRgb(0, 104, 100),
};
constexpr std::array<QRgb, 8> darkPersons = {
    qRgb(212, 161, 237), qRgb(255, 155, 15),  qRgb(82, 194, 213),  qRgb(255, 148, 168),
    qRgb(60, 204, 96),   qRgb(177, 176, 236), qRgb(196, 178, 153), qRgb(0, 199, 190),
};

} // namespace

std::vector<QColor> SpeakerPalette::persons(bool dark)
{
    const auto& table = dark ? darkPersons : lightPersons;
    return {table.begin(), table.end()};
}

QColor SpeakerPalette::color(const Speaker& speaker, bool dark)
{
    const auto& persons = dark ? darkPersons : lightPersons;
    switch (speaker.kind()) {
    case Speaker::Kind::me:
        return Theme::coralText(dark);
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
