/*
 * Chooses the screens' colours by light or dark scheme, passes on fonts and symbol addresses, and
 * makes all of it reachable from QML. Getters that follow the scheme ask dark() at each read and
 * cache nothing, so schemeChanged only has to make bindings read again. The static shades take the
 * scheme as an argument, so secondaryTextOn can pass one that differs from the window's.
 * registerShellQml has to run on an engine before it loads QML that imports Kavu.
 */
#include "Theme.h"

#include "KavuFonts.h"
#include "ScreenFit.h"
#include "Symbols.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace kavu {

Theme::Theme(QObject* parent)
    : QObject(parent)
{
    // Signal to signal: the scheme it carries is dropped, since dark() asks the style hints again.
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &Theme::schemeChanged);
    // Where the platform reports no scheme, the palette tells; it changes live too.
    if (qApp)
        qApp->installEventFilter(this);
}

bool Theme::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application also sees events bound for its other objects, so the receiver is
    // checked too.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        emit schemeChanged();
    return QObject::eventFilter(watched, event);
}

QColor Theme::coral(bool dark)
{
    return dark ? QColor(242, 96, 63) : QColor(217, 72, 42);
}

QColor Theme::coralText(bool dark)
{
    return dark ? QColor(246, 145, 123) : QColor(166, 53, 30);
}

QColor Theme::warningText(bool dark)
{
    return dark ? QColor(255, 159, 10) : QColor(135, 79, 0);
}

QColor Theme::errorText(bool dark)
{
    return dark ? QColor(255, 139, 132) : QColor(181, 10, 0);
}

// Also on a settings card, which is the text colour at 4 % over the window.
QColor Theme::greenText(bool dark)
{
    return dark ? QColor(61, 212, 98) : QColor(24, 101, 42);
}

// The brand's and the stop's hue, darkened until white bold text reads at
// 4.5:1 even on the hovered shade; the fills themselves are too light.
QColor Theme::coralFill(bool dark)
{
    return dark ? QColor(186, 74, 48) : QColor(196, 65, 37);
}

QColor Theme::redFill(bool dark)
{
    return dark ? QColor(202, 55, 46) : QColor(206, 48, 39);
}

// The reported scheme wins; an unknown one falls back to the palette. Lightness runs from 0 to
// 255: a window of (40, 40, 40) gives 40 and is dark, (246, 245, 244) gives 245 and is light.
bool Theme::dark() const
{
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return true;
    case Qt::ColorScheme::Light:
        return false;
    default:
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }
}

QColor Theme::orange() const
{
    return dark() ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

QColor Theme::green() const
{
    return dark() ? QColor(48, 209, 88) : QColor(40, 167, 69);
}

QColor Theme::red() const
{
    return dark() ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

QColor Theme::primaryText() const
{
    return dark() ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

// Both carry content (dates, hints, placeholders, suggestions, earlier
// meetings' titles), so both read at 4.5:1 on the window, the page, the
// fields and the tinted boxes, even at the lighter edges of small text as
// drawn; the tertiary shade stays a step lighter.
QColor Theme::secondaryText(bool dark)
{
    return dark ? QColor(255, 255, 255, 177) : QColor(0, 0, 0, 166);
}

QColor Theme::secondaryTextOn(const QColor& fill) const
{
    return secondaryText(fill.lightnessF() < 0.5);
}

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& c)
{
    // Undoes the sRGB curve, so that the weights below, which add up to 1, apply to linear light.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so argument order does not matter: equal luminance gives 1,
    // black and white 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QColor Theme::readableOn(const QColor& colour, const QColor& surface, qreal ratio) const
{
    // Near 0.18 black and white contrast about equally with the surface: 0.23 / 0.05 = 4.6 and
    // 1.05 / 0.23 = 4.57. The chosen target therefore reads at 4.5 or more on either side.
    const QColor target = luminance(surface) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    QColor shade = colour.toRgb();
    // contrast() ignores alpha, so the shade is made opaque before it is measured.
    shade.setAlphaF(1);
    // Tested before the first mix, so a colour that already reads keeps its shade. Step 20 is the
    // target itself, returned even where a higher ratio is out of reach.
    for (int step = 1; step <= 20 && contrast(shade, surface) < ratio; ++step) {
        const float t = step / 20.0f;
        // Each step mixes from the given colour, not from the last shade: a channel of 200 heading
        // for black is 150 at step 5.
        const QColor from = colour.toRgb();
        shade = QColor::fromRgbF(from.redF() + (target.redF() - from.redF()) * t,
                                 from.greenF() + (target.greenF() - from.greenF()) * t,
                                 from.blueF() + (target.blueF() - from.blueF()) * t);
    }
    return shade;
}

QColor Theme::tertiaryText(bool dark)
{
    return dark ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 161);
}

QColor Theme::windowBackground() const
{
    return dark() ? QColor(40, 40, 40) : QColor(246, 245, 244);
}

bool Theme::brandFontAvailable() const
{
    return KavuFonts::isAvailable();
}

QFont Theme::title(qreal size) const
{
    return KavuFonts::title(size);
}

QString Theme::symbol(const QString& name) const
{
    return Symbols::source(name);
}

QString Theme::tintedSymbol(const QString& name, const QColor& tint) const
{
    return Symbols::source(name, tint);
}

void registerShellQml(QQmlEngine& engine)
{
    // QML types are registered for the whole process, so a static initialiser does it once; the
    // image provider belongs to one engine and is looked up on each call.
    static const bool types = [] {
        // Runs once for each engine that uses the singleton; that engine then owns the Theme.
        qmlRegisterSingletonType<Theme>("Kavu", 1, 0, "Theme", [](QQmlEngine*, QJSEngine*) -> QObject* {
            return new Theme;
        });
        qmlRegisterType<ScreenFit>("Kavu", 1, 0, "ScreenFit");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/KavuMark.qml")), "Kavu", 1, 0, "KavuMark");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/KavuLinkButton.qml")), "Kavu", 1, 0, "KavuLinkButton");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/DefaultButton.qml")), "Kavu", 1, 0, "DefaultButton");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/KavuSwitch.qml")), "Kavu", 1, 0, "KavuSwitch");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/SymbolImage.qml")), "Kavu", 1, 0, "SymbolImage");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/PermissionsBanner.qml")), "Kavu", 1, 0, "PermissionsBanner");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/MenuBarView.qml")), "Kavu", 1, 0, "MenuBarView");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/UpdateView.qml")), "Kavu", 1, 0, "UpdateView");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/PlainToolTip.qml")), "Kavu", 1, 0, "PlainToolTip");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/PlainDialog.qml")), "Kavu", 1, 0, "PlainDialog");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/PlainMenuItem.qml")), "Kavu", 1, 0, "PlainMenuItem");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/QuitAlert.qml")), "Kavu", 1, 0, "QuitAlert");
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/qml/MenuEntry.qml")), "Kavu", 1, 0, "MenuEntry");
        return true;
    }();
    (void)types;
    Symbols::useIconTheme();
    // The engine takes ownership of the provider; the check keeps a repeated call from replacing
    // it.
    if (!engine.imageProvider(QStringLiteral("symbol")))
        engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
}

} // namespace kavu
