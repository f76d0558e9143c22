#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavu::test {

// WCAG's contrast ratio of two opaque colours.
inline double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` at `alpha` over an opaque `bottom`.
inline QColor over(const QColor& top, double alpha, const QColor& bottom)
{
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

// The backgrounds text is drawn on in each scheme: the window, then the page.
struct TextScheme {
    const char* name;
    bool dark;
    std::vector<QColor> backgrounds;
};

inline const std::vector<TextScheme>& textSchemes()
{
    static const std::vector<TextScheme> schemes = {
        {"light", false, {QColor(246, 245, 244), QColor(255, 255, 255)}},
        {"dark", true, {QColor(40, 40, 40), QColor(30, 30, 30)}},
    };
    return schemes;
}

} // namespace kavu::test
