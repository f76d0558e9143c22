#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace kavu {

// The brand title font "Figtree", carried as the resource
// ":/kavu/Fonts/Figtree.woff2" when the build found it; else the bold
// system font.
class KavuFonts {
public:
    // Registered on first read, then fixed for the process.
    static bool isAvailable();
    static QFont title(qreal size);

    // Registers the font file at `path` for this process and answers the
    // family it brings that is `family` itself or one of its named cuts
    // ("Figtree Light" for "Figtree": the published web files carry that
    // name). Nothing when the file is missing or unreadable, or brings no
    // such family. No error is reported.
    static std::optional<QString> registerFont(const QString& path, const QString& family);
    // The bold title font at `size` in `family`, else the bold system font.
    static QFont titleFont(qreal size, const std::optional<QString>& family);
};

} // namespace kavu
