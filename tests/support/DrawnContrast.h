#pragma once

// Contrast as a screen draws it: text and symbols measured in a grabbed
// image against the surface around them.
#include "support/ContrastRatio.h"

#include <QHash>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>

#include <vector>

namespace kavu::test {

struct Drawn {
    double ratio = 0;
    QColor surface;
    QColor ink;
};

// The pixel of `box` that stands out most from `surface`.
inline Drawn strongestOn(const QImage& image, const QRect& box, const QColor& surface)
{
    Drawn drawn;
    drawn.surface = surface;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor pixel = QColor::fromRgb(image.pixel(x, y) | 0xff000000u);
            const double ratio = contrast(pixel, surface);
            if (ratio > drawn.ratio) {
                drawn.ratio = ratio;
                drawn.ink = pixel;
            }
        }
    }
    return drawn;
}

// The colour most pixels of `pixels` have.
inline QColor commonest(const QImage& image, const std::vector<QPoint>& pixels)
{
    QHash<QRgb, int> counts;
    for (const QPoint& p : pixels)
        ++counts[image.pixel(p) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// The text as drawn inside `box`: the surface is the colour most of the
// box shows, the ink the pixel that stands out from it most.
inline Drawn asDrawn(const QImage& image, const QRect& box)
{
    std::vector<QPoint> pixels;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            pixels.emplace_back(x, y);
    return strongestOn(image, box, commonest(image, pixels));
}

// A symbol as drawn inside `box`: a symbol may fill most of its box, so the
// surface is the commonest colour of the two-pixel ring around it.
inline Drawn symbolAsDrawn(const QImage& image, const QRect& box)
{
    std::vector<QPoint> ring;
    const QRect outer = box.adjusted(-2, -2, 2, 2) & image.rect();
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!box.contains(x, y))
                ring.emplace_back(x, y);
    return strongestOn(image, box, commonest(image, ring));
}

// One symbolic icon a screen shows: a symbol image, or a control's icon.
struct ShownSymbol {
    QString name;  // the symbol, or the icon theme's name
    QString where; // the object names above it, nearest last
    QRect box;     // what of it the window shows
    bool enabled = true;
};

// Every symbolic icon under `root` that the window shows: visible, not
// faded out and not clipped away by a scrolling view.
inline std::vector<ShownSymbol> shownSymbols(QQuickItem* root)
{
    std::vector<ShownSymbol> shown;
    const QRect window = root->window() ? QRect(QPoint(), root->window()->size()) : QRect();
    const auto visit = [&](const auto& self, QQuickItem* item, QRectF clip, qreal opacity, const QString& where) -> void {
        if (!item->isVisible())
            return;
        opacity *= item->opacity();
        if (opacity < 0.05)
            return;
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QString path = where;
        if (!item->objectName().isEmpty())
            path += u'/' + item->objectName();
        if (item->inherits("QQuickImage")) {
            const QString source = item->property("source").toUrl().toString();
            const QString themeName = item->property("name").toString();
            QString name;
            if (source.startsWith(u"image://symbol/"))
                name = source.mid(15).section(u'?', 0, 0);
            else if (themeName.endsWith(u"-symbolic"))
                name = themeName;
            const QRect box = (scene & clip).toAlignedRect() & window;
            // Mostly in view: a row scrolled half out still counts.
            if (!name.isEmpty() && box.width() * box.height() * 2 >= scene.width() * scene.height() && !box.isEmpty())
                shown.push_back({name, path, box, item->isEnabled()});
        }
        if (item->clip())
            clip &= scene;
        for (QQuickItem* child : item->childItems())
            self(self, child, clip, opacity, path);
    };
    visit(visit, root, QRectF(window), 1.0, QString());
    return shown;
}

// The palette a desktop's Fusion style gives the application's windows in
// each scheme, as Qt makes it from the desktop's reported scheme: the
// offscreen platform reports none and leaves the style light.
inline QPalette desktopPalette(bool dark)
{
    QPalette palette;
    const auto set = [&](QPalette::ColorRole role, QColor colour) { palette.setColor(role, colour); };
    set(QPalette::Window, dark ? QColor(0x32, 0x32, 0x32) : QColor(0xef, 0xef, 0xef));
    set(QPalette::WindowText, dark ? QColor(0xf0, 0xf0, 0xf0) : Qt::black);
    set(QPalette::Base, dark ? QColor(0x24, 0x24, 0x24) : Qt::white);
    set(QPalette::Text, dark ? QColor(0xf0, 0xf0, 0xf0) : Qt::black);
    set(QPalette::Button, dark ? QColor(0x32, 0x32, 0x32) : QColor(0xef, 0xef, 0xef));
    set(QPalette::ButtonText, dark ? QColor(0xf0, 0xf0, 0xf0) : Qt::black);
    return palette;
}

} // namespace kavu::test
