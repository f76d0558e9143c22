/*
 * Supplies the title font, from the bundled family if it registers and from the system otherwise.
 */
#include "KavuFonts.h"

#include <QFile>
#include <QFontDatabase>

namespace kavu {

namespace {

const std::optional<QString>& brandFamily()
{
    // A function-local static is initialised once, so a failed registration is remembered too and
    // not tried again.
    static const std::optional<QString> family =
        KavuFonts::registerFont(QStringLiteral(":/kavu/Fonts/Figtree.woff2"), QStringLiteral("Figtree"));
    return family;
}

} // namespace

std::optional<QString> KavuFonts::registerFont(const QString& path, const QString& family)
{
    if (!QFile::exists(path))
        return std::nullopt;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return std::nullopt;
    // The added space keeps the prefix test to whole words: "Figtree Light" matches "Figtree",
    // while "Figtreex" does not. The name found is returned, since that is what QFont must be
    // given.
    for (const QString& found : QFontDatabase::applicationFontFamilies(id))
        if ((found == family || found.startsWith(family + QLatin1Char(' '))) && QFontDatabase::hasFamily(found))
            return found;
    return std::nullopt;
}

bool KavuFonts::isAvailable()
{
    return brandFamily().has_value();
}

QFont KavuFonts::titleFont(qreal size, const std::optional<QString>& family)
{
    QFont font = family ? QFont(*family) : QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setPointSizeF(size);
    font.setWeight(QFont::Bold);
    return font;
}

QFont KavuFonts::title(qreal size)
{
    return titleFont(size, brandFamily());
}

} // namespace kavu
