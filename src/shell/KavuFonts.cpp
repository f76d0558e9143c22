#include "KavuFonts.h"

#include <QFile>
#include <QFontDatabase>

namespace kavu {

bool KavuFonts::registerFont(const QString& path, const QString& family)
{
    if (!QFile::exists(path))
        return false;
    QFontDatabase::addApplicationFont(path);
    return QFontDatabase::hasFamily(family);
}

bool KavuFonts::isAvailable()
{
    static const bool available = registerFont(QStringLiteral(":/kavu/Fonts/Figtree.woff2"), QStringLiteral("Figtree"));
    return available;
}

QFont KavuFonts::titleFont(qreal size, bool available)
{
    QFont font = available ? QFont(QStringLiteral("Figtree")) : QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setPointSizeF(size);
    font.setWeight(QFont::Bold);
    return font;
}

QFont KavuFonts::title(qreal size)
{
    return titleFont(size, isAvailable());
}

} // namespace kavu
