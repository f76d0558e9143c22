#include "SpeakerPalette.h"

#include "shell/Theme.h"

#include <array>

namespace kavu {

namespace {

// purple, orange, teal, pink, green, indigo, brown, mint: the same hues,
// darker on light backgrounds and lighter on dark ones.
constexpr std::array<QRgb, 8> lightPersons = {
    qRgb(144, 38, 197), qRgb(140, 82, 0), qRgb(29, 105, 119), qRgb(188, 0, 36),
    qRgb(29, 110, 49),  qRgb(80, 78, 212), qRgb(114, 93, 66), qRgb(0, 107, 102),
};
constexpr std::array<QRgb, 8> darkPersons = {
    qRgb(203, 142, 233), qRgb(255, 149, 0), qRgb(49, 180, 203), qRgb(255, 122, 147),
    qRgb(52, 199, 89),   qRgb(161, 160, 232), qRgb(185, 163, 134), qRgb(0, 199, 190),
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
