// Brand style: the coral colour switching live with the colour scheme, the
// title font with and without the brand font, the link button's states, the
// logo's proportions, and the symbol table's icons existing in the theme.
#include "QmlTestSupport.h"

#include "shell/KavuFonts.h"
#include "shell/Symbols.h"
#include "shell/Theme.h"
#include "support/ContrastRatio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickItem>
#include <QStyleHints>
#include <QTest>

using namespace kavu;

namespace {

// The offscreen and xcb platforms of the root ignore a requested scheme, so
// the tests switch the application palette, the same live signal a desktop
// without a reported scheme gives.
void setDark(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(246, 245, 244));
    QGuiApplication::setPalette(palette);
    QTest::qWait(10);
}

struct SchemeGuard {
    SchemeGuard() { QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Unknown); }
    ~SchemeGuard() { setDark(false); }
};

} // namespace

TEST(Brand, CoralFollowsTheSchemeLiveOnScreen)
{
    SchemeGuard guard;
    setDark(false);
    QmlHarness qml;
    QQuickItem* root = qml.load(R"(
        import QtQuick
        import Kavu
        Rectangle { width: 100; height: 100; color: Theme.kavuCoral }
    )");
    ASSERT_TRUE(root);
    EXPECT_EQ(pixelAt(qml.grab(), {50, 50}), QColor(217, 72, 42));

    setDark(true);
    EXPECT_EQ(pixelAt(qml.grab(), {50, 50}), QColor(242, 96, 63));

    setDark(false);
    EXPECT_EQ(pixelAt(qml.grab(), {50, 50}), QColor(217, 72, 42));
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

TEST(Brand, TitleFontFallsBackToTheBoldSystemFont)
{
    EXPECT_FALSE(KavuFonts::registerFont(QStringLiteral("/nonexistent/Figtree.woff2"), QStringLiteral("Figtree")));
    const QFont fallback = KavuFonts::titleFont(24, std::nullopt);
    EXPECT_EQ(fallback.pointSizeF(), 24);
    EXPECT_EQ(fallback.weight(), QFont::Bold);
    EXPECT_FALSE(fallback.family().startsWith(QStringLiteral("Figtree")));

    const QFont brand = KavuFonts::titleFont(30, QStringLiteral("Figtree Light"));
    EXPECT_EQ(brand.family(), QStringLiteral("Figtree Light"));
    EXPECT_EQ(brand.pointSizeF(), 30);
    EXPECT_EQ(brand.weight(), QFont::Bold);
}

// The build carries the fetched WOFF2 file, or none (configured without it).
TEST(Brand, TitlesUseTheCarriedFontOrTheBoldSystemFont)
{
#ifdef KAVU_BRAND_FONT
    const QString carried = QStringLiteral(KAVU_BRAND_FONT);
#else
    const QString carried;
#endif
    const QString resource = QStringLiteral(":/kavu/Fonts/Figtree.woff2");
    const QFontInfo title(KavuFonts::title(24));
    EXPECT_TRUE(title.bold());
    EXPECT_EQ(title.pointSizeF(), 24);
    if (carried.isEmpty()) {
        EXPECT_FALSE(QFile::exists(resource));
        EXPECT_FALSE(KavuFonts::isAvailable());
        EXPECT_FALSE(title.family().startsWith(QStringLiteral("Figtree")));
    } else {
        QFile source(carried);
        QFile inside(resource);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
        EXPECT_EQ(inside.readAll(), source.readAll());
        // Qt reads the WOFF2 file itself: the family is there and titles
        // use it (the published web files name it "Figtree Light").
        EXPECT_TRUE(KavuFonts::isAvailable());
        const std::optional<QString> family = KavuFonts::registerFont(carried, QStringLiteral("Figtree"));
        ASSERT_TRUE(family);
        EXPECT_TRUE(family->startsWith(QStringLiteral("Figtree"))) << family->toStdString();
        EXPECT_EQ(title.family(), *family);
    }

    QmlHarness qml;
    QQuickItem* root = qml.load(R"(
        import QtQuick
        import Kavu
        Rectangle {
            width: 400; height: 120; color: "white"
            Text { objectName: "title"; x: 10; y: 10; text: "Bienvenida a Kavu"; font: Theme.title(30) }
            Text { x: 10; y: 70; text: "¿Qué se decidió? Año, acción"; font: Theme.title(24) }
        }
    )");
    ASSERT_TRUE(root);
    qml.save(carried.isEmpty() ? QStringLiteral("brand-title-system") : QStringLiteral("brand-title-figtree"));
    auto* text = root->findChild<QQuickItem*>(QStringLiteral("title"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("font").value<QFont>().family().startsWith(QStringLiteral("Figtree")), !carried.isEmpty());
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

TEST(Brand, FontFileRegistersItsFamily)
{
    // Any font file of the root stands in for the brand file.
    const QStringList candidates{QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
                                 QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")};
    QString path;
    for (const QString& candidate : candidates)
        if (QFile::exists(candidate))
            path = candidate;
    if (path.isEmpty())
        GTEST_SKIP() << "no font file in the root";
    EXPECT_TRUE(KavuFonts::registerFont(path, QStringLiteral("DejaVu Sans")));
    EXPECT_FALSE(KavuFonts::registerFont(path, QStringLiteral("Figtree")));
}

TEST(Brand, LinkButtonStates)
{
    SchemeGuard guard;
    setDark(false);
    QmlHarness qml;
    QQuickItem* root = qml.load(R"(
        import QtQuick
        import Kavu
        Column {
            property alias on: onButton
            property alias off: offButton
            KavuLinkButton { id: onButton; objectName: "on"; text: "Abrir" }
            KavuLinkButton { id: offButton; objectName: "off"; text: "Abrir"; enabled: false }
        }
    )");
    ASSERT_TRUE(root);
    auto* on = root->property("on").value<QQuickItem*>();
    auto* off = root->property("off").value<QQuickItem*>();
    ASSERT_TRUE(on && off);

    // The text shade, not the fill: links read at 4.5:1.
    EXPECT_EQ(on->property("textColor").value<QColor>(), Theme::coralText(false));
    EXPECT_EQ(off->property("textColor").value<QColor>(), Theme().tertiaryText());
    auto* onPointer = on->findChild<QObject*>(QStringLiteral("linkPointer"));
    auto* offPointer = off->findChild<QObject*>(QStringLiteral("linkPointer"));
    ASSERT_TRUE(onPointer && offPointer);
    EXPECT_TRUE(onPointer->property("enabled").toBool());
    EXPECT_EQ(onPointer->property("cursorShape").value<Qt::CursorShape>(), Qt::PointingHandCursor);
    EXPECT_FALSE(offPointer->property("enabled").toBool());

    EXPECT_EQ(on->opacity(), 1.0);
    const QPoint centre = on->mapToScene(QPointF(on->width() / 2, on->height() / 2)).toPoint();
    QTest::mousePress(qml.window.get(), Qt::LeftButton, {}, centre);
    EXPECT_DOUBLE_EQ(on->opacity(), 0.6);
    QTest::mouseRelease(qml.window.get(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(on->opacity(), 1.0);
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

TEST(Brand, MarkWithoutNotesIsFourBars)
{
    SchemeGuard guard;
    setDark(false);
    QmlHarness qml;
    QQuickItem* root = qml.load(R"(
        import QtQuick
        import Kavu
        Item {
            property alias plain: plainMark
            property alias noted: notedMark
            KavuMark { id: plainMark; markHeight: 100 }
            KavuMark { id: notedMark; y: 150; markHeight: 100; showsNotes: true }
        }
    )");
    ASSERT_TRUE(root);
    auto* plain = root->property("plain").value<QQuickItem*>();
    auto* noted = root->property("noted").value<QQuickItem*>();
    ASSERT_TRUE(plain && noted);
    EXPECT_NEAR(plain->width(), 91, 0.01);
    EXPECT_EQ(plain->height(), 100);
    EXPECT_GT(noted->width(), plain->width() + 25 + 80 - 1);
    const QImage image = qml.grab();
    qml.save(QStringLiteral("kavu-mark"));
    // The tallest bar (second) is coral at the middle; the gap beside it is not.
    EXPECT_EQ(pixelAt(image, {16 + 9 + 8, 50}), QColor(217, 72, 42));
    EXPECT_EQ(pixelAt(image, {16 + 4, 50}), QColor(Qt::white));
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

TEST(Brand, EverySymbolHasAnIconInTheTheme)
{
    Symbols::useIconTheme();
    for (const char* symbol : {"waveform", "waveform.circle.fill", "record.circle", "stop.circle.fill",
                               "person.2.wave.2", "exclamationmark.triangle.fill", "xmark", "gearshape",
                               "power", "mic.slash", "speaker.slash", "calendar.badge.exclamationmark",
                               "arrow.right", "arrow.down.circle.fill", "sparkles", "person.2.badge.gearshape",
                               "person.wave.2", "arrow.triangle.turn.up.right.circle", "folder.badge.plus",
                               "checklist", "lightbulb", "doc.on.doc", "checkmark", "envelope", "pencil", "video",
                               "calendar", "square"}) {
        const QString name = Symbols::iconName(QString::fromLatin1(symbol));
        ASSERT_FALSE(name.isEmpty()) << symbol;
        EXPECT_TRUE(QIcon::hasThemeIcon(name)) << symbol << " -> " << name.toStdString();
    }
    EXPECT_TRUE(Symbols::iconName(QStringLiteral("no.such.symbol")).isEmpty());
}

TEST(Brand, TheScreensSymbolsAndKavusOwnDrawSomething)
{
    // Drawn through the table, from the theme or Kavu's own icons: never an
    // empty image where a button shows its symbol.
    Symbols::useIconTheme();
    SymbolImageProvider provider;
    for (const char* symbol : {"kavu.mark", "kavu.mark.recording", "hand.thumbsup", "hand.thumbsup.fill",
                               "hand.thumbsdown", "hand.thumbsdown.fill", "doc.on.doc", "magnifyingglass",
                               "chevron.up", "chevron.down", "checkmark.square", "checkmark.square.fill",
                               "minus.square", "questionmark.circle", "plus.circle", "paperplane",
                               "ellipsis.circle", "arrow.up", "text.bubble", "xmark", "lightbulb", "doc.plaintext",
                               "hourglass", "hand.tap.fill"}) {
        ASSERT_FALSE(Symbols::iconName(QString::fromLatin1(symbol)).isEmpty()) << symbol;
        const QImage image = provider.requestPixmap(QString::fromLatin1(symbol), nullptr, QSize(32, 32)).toImage();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixelColor(x, y).alpha() > 128;
        EXPECT_GT(drawn, 30) << symbol;
        EXPECT_LT(drawn, 32 * 32 - 30) << symbol;
    }
    // The filled thumb covers more than its outline.
    const auto ink = [&](const char* symbol) {
        const QImage image = provider.requestPixmap(QString::fromLatin1(symbol), nullptr, QSize(32, 32)).toImage();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixelColor(x, y).alpha() > 128;
        return drawn;
    };
    EXPECT_GT(ink("hand.thumbsup.fill"), ink("hand.thumbsup") + 50);
    // The tray's two marks, large, for review.
    QDir().mkpath(QStringLiteral(KAVU_SHOTS_DIR));
    for (const char* symbol : {"kavu.mark", "kavu.mark.recording", "hand.thumbsup", "hand.thumbsdown.fill"})
        provider.requestPixmap(QString::fromLatin1(symbol), nullptr, QSize(64, 64))
            .save(QStringLiteral(KAVU_SHOTS_DIR "/symbol-") + QString::fromLatin1(symbol) + QStringLiteral(".png"));
}

TEST(Brand, ATintedSymbolKeepsItsShapeInTheTint)
{
    Symbols::useIconTheme();
    const QString source = Symbols::source(QStringLiteral("checklist"), QColor(255, 149, 0));
    EXPECT_EQ(source, QStringLiteral("image://symbol/checklist?tint=ffff9500"));
    SymbolImageProvider provider;
    const QSize size(32, 32);
    const QImage plain = provider.requestPixmap(QStringLiteral("checklist"), nullptr, size).toImage();
    const QImage tinted = provider.requestPixmap(source.mid(QStringLiteral("image://symbol/").size()), nullptr, size).toImage();
    ASSERT_EQ(plain.size(), tinted.size());
    int drawn = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor before = plain.pixelColor(x, y);
            const QColor after = tinted.pixelColor(x, y);
            EXPECT_EQ(after.alpha(), before.alpha()) << x << "," << y;
            if (before.alpha() == 255) {
                ++drawn;
                EXPECT_EQ(after.rgb(), QColor(255, 149, 0).rgb()) << x << "," << y;
            }
        }
    }
    EXPECT_GT(drawn, 20);
}

TEST(Brand, WarningErrorAndOwnNameTextsReadAtTextContrastInBothSchemes)
{
    // Small text needs 4.5:1 (WCAG AA) on the window, the page, and a box or
    // badge tinted with the same colour (10-18 %) over either.
    for (const test::TextScheme& scheme : test::textSchemes()) {
        const std::vector<std::pair<const char*, QColor>> texts = {
            {"warning", Theme::warningText(scheme.dark)},
            {"error", Theme::errorText(scheme.dark)},
            {"coral", Theme::coralText(scheme.dark)},
            {"green", Theme::greenText(scheme.dark)},
        };
        for (const auto& [what, colour] : texts) {
            for (const QColor& background : scheme.backgrounds) {
                for (const double tint : {0.0, 0.10, 0.18}) {
                    SCOPED_TRACE(std::string(scheme.name) + " " + what + " on " + background.name().toStdString()
                                 + " tinted " + std::to_string(tint));
                    EXPECT_GE(test::contrast(colour, test::over(colour, tint, background)), 4.5);
                }
            }
        }
    }
    // The theme hands the screens the shade of the scheme in use.
    SchemeGuard guard;
    Theme theme;
    for (const bool dark : {false, true}) {
        setDark(dark);
        ASSERT_EQ(theme.dark(), dark);
        EXPECT_EQ(theme.warningText(), Theme::warningText(dark));
        EXPECT_EQ(theme.errorText(), Theme::errorText(dark));
        EXPECT_EQ(theme.kavuCoralText(), Theme::coralText(dark));
        EXPECT_EQ(theme.greenText(), Theme::greenText(dark));
    }
    // "Listo" and a saved key sit on a settings card: the text colour at 4 %
    // over the window, drawn at about 90 % of its colour.
    for (const test::TextScheme& scheme : test::textSchemes()) {
        const QColor text = scheme.dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
        const QColor card = test::over(text, 0.04 * text.alphaF(), scheme.backgrounds.front());
        const QColor green = Theme::greenText(scheme.dark);
        SCOPED_TRACE(std::string(scheme.name) + " green on the card " + card.name().toStdString());
        EXPECT_GE(test::contrast(test::over(green, 0.9, card), card), 4.5);
    }
}

TEST(Brand, SecondaryAndTertiaryTextsReadAtTextContrastInBothSchemes)
{
    // They carry content (hints, suggestions, dates, titles of earlier
    // meetings): 4.5:1 on the window, the page and a settings card.
    SchemeGuard guard;
    Theme theme;
    for (const test::TextScheme& scheme : test::textSchemes()) {
        setDark(scheme.dark);
        ASSERT_EQ(theme.dark(), scheme.dark);
        std::vector<QColor> backgrounds = scheme.backgrounds;
        const QColor primary = theme.primaryText();
        backgrounds.push_back(test::over(primary, 0.04 * primary.alphaF(), scheme.backgrounds.front()));
        for (const auto& [what, colour] : {std::pair{"secondary", theme.secondaryText()}, std::pair{"tertiary", theme.tertiaryText()}}) {
            for (const QColor& background : backgrounds) {
                SCOPED_TRACE(std::string(scheme.name) + " " + what + " on " + background.name().toStdString());
                EXPECT_GE(test::contrast(test::over(colour, colour.alphaF(), background), background), 4.5);
            }
        }
        // The tertiary shade stays the lighter of the two.
        EXPECT_LT(theme.tertiaryText().alpha(), theme.secondaryText().alpha());
    }
}

TEST(Brand, ASwitchFillsItsWholeTrackWhenOnAndNoneOfItWhenOff)
{
    SchemeGuard guard;
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
               && std::abs(a.blue() - b.blue()) <= 12;
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        QmlHarness qml;
        QQuickItem* root = qml.load(R"(
            import QtQuick
            import Kavu
            Rectangle {
                width: 200; height: 80
                color: Theme.windowBackground
                property alias on: onSwitch
                property alias off: offSwitch
                Column {
                    x: 10; y: 10; spacing: 10
                    KavuSwitch { id: onSwitch; checked: true }
                    KavuSwitch { id: offSwitch; text: "Grabar automáticamente" }
                }
            }
        )");
        ASSERT_TRUE(root);
        const QImage image = qml.grab();
        qml.save(dark ? QStringLiteral("switch-dark") : QStringLiteral("switch-light"));
        const QColor coral = Theme::coral(dark);
        for (const char* which : {"on", "off"}) {
            SCOPED_TRACE(which);
            auto* control = root->property(which).value<QQuickItem*>();
            ASSERT_TRUE(control);
            auto* track = control->findChild<QQuickItem*>(QStringLiteral("switchTrack"));
            auto* knob = control->findChild<QQuickItem*>(QStringLiteral("switchKnob"));
            ASSERT_TRUE(track && knob);
            const bool on = control->property("checked").toBool();
            const QPointF knobCentre = knob->mapToScene(QPointF(knob->width() / 2, knob->height() / 2));
            // The knob sits at the end that says the state, and is white.
            const QPointF trackCentre = track->mapToScene(QPointF(track->width() / 2, track->height() / 2));
            EXPECT_EQ(knobCentre.x() > trackCentre.x(), on);
            EXPECT_TRUE(near(pixelAt(image, knobCentre), Qt::white)) << pixelAt(image, knobCentre).name().toStdString();
            // Every part of the track outside the knob: the far end, and the
            // ring just above the knob.
            const QPointF farEnd = track->mapToScene(QPointF(on ? 5 : track->width() - 5, track->height() / 2));
            const QPointF aboveKnob = track->mapToScene(QPointF(knob->x() + knob->width() / 2, 1.5));
            for (const QPointF& point : {farEnd, aboveKnob}) {
                const QColor seen = pixelAt(image, point);
                EXPECT_EQ(near(seen, coral), on) << seen.name().toStdString();
                EXPECT_FALSE(near(seen, Qt::white)) << seen.name().toStdString();
            }
        }
        // The label of a switch with text starts after the track.
        auto* off = root->property("off").value<QQuickItem*>();
        auto* label = off->property("contentItem").value<QQuickItem*>();
        auto* track = off->findChild<QQuickItem*>(QStringLiteral("switchTrack"));
        ASSERT_TRUE(label && track);
        EXPECT_GE(label->x() + label->property("leftPadding").toReal(), track->x() + track->width());
        EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
    }
}

TEST(Brand, TextShadesReadOnEverySurfaceTheyAreDrawnOn)
{
    // The surfaces of each scheme: the style's window and the theme's, the
    // page and the fields, and the boxes, chips and hovered cards tinted
    // with the secondary shade (8 to 18 %) over the window.
    struct Surfaces {
        const char* name;
        bool dark;
        QColor window;
        std::vector<QColor> plain;
    };
    const Surfaces schemes[] = {
        {"light", false, QColor(239, 239, 239), {QColor(246, 245, 244), QColor(255, 255, 255)}},
        {"dark", true, QColor(36, 36, 36), {QColor(40, 40, 40), QColor(30, 30, 30), QColor(28, 28, 28)}},
    };
    // Secondary text sits on every tint; tertiary (hints, placeholders) on
    // the window, the page, the fields and the 8 % boxes. Small text as
    // drawn reaches about 90 % of its colour (measured from the screen), so
    // that is the strength that must read.
    const struct {
        const char* name;
        QColor (*shade)(bool);
        std::vector<double> tints;
    } texts[] = {
        {"secondary", &Theme::secondaryText, {0.0, 0.08, 0.10, 0.16, 0.18}},
        {"tertiary", &Theme::tertiaryText, {0.0, 0.08}},
    };
    for (const Surfaces& scheme : schemes) {
        const QColor secondary = Theme::secondaryText(scheme.dark);
        for (const auto& text : texts) {
            const QColor colour = text.shade(scheme.dark);
            std::vector<QColor> surfaces = scheme.plain;
            for (const double tint : text.tints)
                surfaces.push_back(test::over(secondary, tint, scheme.window));
            for (const QColor& surface : surfaces) {
                SCOPED_TRACE(std::string(scheme.name) + " " + text.name + " on " + surface.name().toStdString());
                EXPECT_GE(test::contrast(test::over(colour, 0.9 * colour.alphaF(), surface), surface), 4.5);
            }
        }
        // The tertiary shade stays the lighter of the two.
        EXPECT_LT(Theme::tertiaryText(scheme.dark).alpha(), secondary.alpha()) << scheme.name;
    }
}

TEST(Brand, WhiteButtonTitlesReadOnTheButtonFills)
{
    // Bold 13 px titles are small text: 4.5:1 on the fill, and on the fill
    // the button lightens while hovered.
    for (const bool dark : {false, true}) {
        for (const auto& [what, fill] : {std::pair{"brand", Theme::coralFill(dark)}, std::pair{"stop", Theme::redFill(dark)}}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + what);
            EXPECT_GE(test::contrast(Qt::white, fill), 4.5);
            EXPECT_GE(test::contrast(Qt::white, fill.lighter(106)), 4.5);
        }
    }
}

TEST(Brand, ADesktopColourIsShadedOnlyAsFarAsItsSurfaceNeeds)
{
    Theme theme;
    const struct {
        QColor colour;
        QColor surface;
    } cases[] = {
        {QColor(0x30, 0x8c, 0xc6), QColor(0xe0, 0xe7, 0xec)}, // the style's accent on its light card
        {QColor(0xff, 0xd6, 0x0a), QColor(255, 255, 255)},    // a yellow accent on the page
        {QColor(0x1d, 0x3f, 0x9a), QColor(0x32, 0x32, 0x32)}, // a deep blue on a dark window
        {QColor(0x30, 0x8c, 0xc6), QColor(0x80, 0x80, 0x80)}, // a middle grey
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString() + " on " + c.surface.name().toStdString());
        const QColor shade = theme.readableOn(c.colour, c.surface, 3);
        EXPECT_GE(test::contrast(shade, c.surface), 3.0);
        // The same hue, not black or white.
        EXPECT_NEAR(shade.hslHueF(), c.colour.hslHueF(), 0.02);
    }
    // A colour that already reads is kept as it is.
    EXPECT_EQ(theme.readableOn(QColor(0x1d, 0x57, 0xbc), QColor(255, 255, 255), 3), QColor(0x1d, 0x57, 0xbc));
}
