#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

class QQmlEngine;

namespace kavu {

// The QML theme singleton (`Theme` in the "Kavu" module): the brand colour
// following the desktop's light or dark scheme live (the reported
// scheme, else the darkness of the application palette), the few standard
// colours the screens use, the brand title font and the symbol images.
class Theme final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY schemeChanged)
    Q_PROPERTY(QColor kavuCoral READ kavuCoral NOTIFY schemeChanged)
    // Text shades of the brand, warning, error and green colours: the fills
    // are too light (or, in dark mode, too dark) for small text, and for the
    // symbols drawn in those colours.
    Q_PROPERTY(QColor kavuCoralText READ kavuCoralText NOTIFY schemeChanged)
    Q_PROPERTY(QColor warningText READ warningText NOTIFY schemeChanged)
    Q_PROPERTY(QColor errorText READ errorText NOTIFY schemeChanged)
    Q_PROPERTY(QColor greenText READ greenText NOTIFY schemeChanged)
    // Fills of the brand and stop buttons, shades under white text.
    Q_PROPERTY(QColor kavuCoralFill READ kavuCoralFill NOTIFY schemeChanged)
    Q_PROPERTY(QColor redFill READ redFill NOTIFY schemeChanged)
    Q_PROPERTY(QColor orange READ orange NOTIFY schemeChanged)
    Q_PROPERTY(QColor red READ red NOTIFY schemeChanged)
    Q_PROPERTY(QColor green READ green NOTIFY schemeChanged)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY schemeChanged)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY schemeChanged)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText NOTIFY schemeChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY schemeChanged)
    Q_PROPERTY(bool brandFontAvailable READ brandFontAvailable CONSTANT)
    // The standard text styles' sizes, in pixels, for the page's text.
    Q_PROPERTY(int caption2Size READ caption2Size CONSTANT)
    Q_PROPERTY(int captionSize READ captionSize CONSTANT)
    Q_PROPERTY(int calloutSize READ calloutSize CONSTANT)
    Q_PROPERTY(int bodySize READ bodySize CONSTANT)
    Q_PROPERTY(int headlineSize READ headlineSize CONSTANT)
    Q_PROPERTY(int title3Size READ title3Size CONSTANT)
    Q_PROPERTY(int title2Size READ title2Size CONSTANT)
public:
    static constexpr int caption2Size() { return 9; }
    static constexpr int captionSize() { return 10; }
    static constexpr int calloutSize() { return 12; }
    static constexpr int bodySize() { return 13; }
    static constexpr int headlineSize() { return 13; }
    static constexpr int title3Size() { return 15; }
    static constexpr int title2Size() { return 17; }

    explicit Theme(QObject* parent = nullptr);

    static QColor coral(bool dark);
    // Each reads at 4.5:1 or more on the scheme's window, a white or near
    // black page, and its own colour tinted up to 18 % over either.
    static QColor coralText(bool dark);
    static QColor warningText(bool dark);
    static QColor errorText(bool dark);
    static QColor greenText(bool dark);
    // White text reads at 4.5:1 or more on each, plain and hovered
    // (lightened by 6 %).
    static QColor coralFill(bool dark);
    static QColor redFill(bool dark);

    bool dark() const;
    QColor kavuCoral() const { return coral(dark()); }
    QColor kavuCoralText() const { return coralText(dark()); }
    QColor warningText() const { return warningText(dark()); }
    QColor errorText() const { return errorText(dark()); }
    QColor greenText() const { return greenText(dark()); }
    QColor kavuCoralFill() const { return coralFill(dark()); }
    QColor redFill() const { return redFill(dark()); }
    QColor orange() const;
    QColor red() const;
    QColor green() const;
    QColor primaryText() const;
    static QColor secondaryText(bool dark);
    QColor secondaryText() const { return secondaryText(dark()); }
    static QColor tertiaryText(bool dark);
    QColor tertiaryText() const { return tertiaryText(dark()); }
    QColor windowBackground() const;
    bool brandFontAvailable() const;

    // The secondary text shade that reads on `fill`: the style's controls
    // may draw their fills in another scheme than the window's.
    Q_INVOKABLE QColor secondaryTextOn(const QColor& fill) const;
    // `colour`, or the nearest shade of it towards black on a light surface
    // (white on a dark one) that reads at `ratio` on the opaque `surface`:
    // for colours the desktop chooses, such as its accent.
    Q_INVOKABLE QColor readableOn(const QColor& colour, const QColor& surface, qreal ratio) const;

    // The brand title font at a point size (24 and 30 on the screens).
    Q_INVOKABLE QFont title(qreal size) const;
    // The image address of a symbol name as the icon theme draws it (dark
    // grey), for a control's icon.source with its icon.color set.
    Q_INVOKABLE QString symbol(const QString& name) const;
    // The same, drawn in one colour.
    Q_INVOKABLE QString tintedSymbol(const QString& name, const QColor& tint) const;

signals:
    void schemeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Makes the shell's QML types known to an engine: the `Theme` singleton,
// `KavuMark`, `KavuLinkButton`, `KavuSwitch` and the "symbol" image provider, all under
// `import Kavu`.
void registerShellQml(QQmlEngine& engine);

} // namespace kavu
