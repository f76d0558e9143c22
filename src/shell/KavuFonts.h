#pragma once

#include <QFont>
#include <QString>

namespace kavu {

// The brand title font "Figtree", carried as the resource
// ":/kavu/Fonts/Figtree.woff2" when the build found it; else the bold
// system font.
class KavuFonts {
public:
    // Registered on first read, then fixed for the process.
    static bool isAvailable();
    static QFont title(qreal size);

    // Registers the font file at `path` for this process and says whether
    // the family `family` can then be used. No error is reported.
    static bool registerFont(const QString& path, const QString& family);
    static QFont titleFont(qreal size, bool available);
};

} // namespace kavu
