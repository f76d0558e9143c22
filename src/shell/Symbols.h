#pragma once

#include <QColor>
#include <QQuickImageProvider>
#include <QString>

namespace kavu {

// The one table from the symbol names the screens use ("waveform",
// "record.circle", …) to freedesktop icon names of the icon theme in the
// root (Adwaita).
class Symbols {
public:
    // The icon name for a symbol; empty for a symbol the table lacks.
    static QString iconName(const QString& symbol);
    // The address QML's Image uses for a symbol ("image://symbol/<name>");
    // with a valid tint, the symbol is drawn in that colour.
    static QString source(const QString& symbol, const QColor& tint = QColor());
    // Makes the root's icon theme reachable: the XDG data folders' icons on
    // the search path, and Adwaita where the platform names no theme.
    static void useIconTheme();
};

// Serves "image://symbol/<symbol name>" from the icon theme.
class SymbolImageProvider final : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace kavu
