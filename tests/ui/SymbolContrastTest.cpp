// Every symbolic icon the library window, its pages, its banners and the
// tray window show, as drawn in the desktop's light and dark schemes: each
// stands out from the surface around it at 3:1 or more (the theme's icons
// are dark grey, which vanishes on a dark window unless drawn in a colour).
// The scheme then changes while the window stays open, and the symbols
// follow it. Images are written for review.
#include "support/DrawnContrast.h"
#include "support/LibraryQmlFixture.h"
#include "support/SchemeFixture.h"

#include "shell/FakeShellModel.h"

#include "shell/MenuBarViewModel.h"
#include "shell/PermissionsBannerViewModel.h"
#include "ui/library/LibraryViewModel.h"

#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"

#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 30));
const QString& kTitle = kSeriesTitle;

void usePalette(QQuickWindow* window, bool dark)
{
    const QPalette palette = desktopPalette(dark);
    window->setColor(palette.color(QPalette::Window));
    const std::pair<const char*, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window}, {"windowText", QPalette::WindowText}, {"base", QPalette::Base},
        {"text", QPalette::Text},     {"button", QPalette::Button},         {"buttonText", QPalette::ButtonText}};
    for (const auto& [role, colour] : roles)
        QQmlProperty::write(window, u"palette."_s + QString::fromLatin1(role), palette.color(colour));
}

// Each symbol the window shows reads at 3:1 on its surface; the names of
// those measured are added to `seen`.
void expectSymbolsStandOut(QmlHarness& harness, const QString& shot, std::set<QString>& seen)
{
    const QImage image = harness.grab(shot);
    const std::vector<ShownSymbol> symbols = shownSymbols(harness.window()->contentItem());
    for (const ShownSymbol& symbol : symbols) {
        seen.insert(symbol.name);
        // A control that cannot be used is exempt, as its title is.
        if (!symbol.enabled)
            continue;
        const Drawn drawn = symbolAsDrawn(image, symbol.box);
        EXPECT_GE(drawn.ratio, 3.0) << shot.toStdString() << ": " << symbol.name.toStdString() << " at "
                                    << symbol.where.toStdString() << " is " << drawn.ink.name().toStdString()
                                    << " on " << drawn.surface.name().toStdString();
    }
}

class SymbolContrastTest : public SchemeFixture {};

TEST_P(SymbolContrastTest, EverySymbolStandsOutOnItsSurface)
{
    const bool dark = GetParam();
    const QString scheme = dark ? u"dark"_s : u"light"_s;
    put(kNow.addDays(-7), true);
    const QString withMinutes = put(kNow.addDays(-14), true);
    const QString withoutMinutes = put(kNow.addDays(-1), false);
    clock.set(kNow);
    model = makeModel();
    model->setLastError(u"No se pudo guardar la reunión."_s);

    // The full banner with every row: no microphone, no system audio, and
    // the calendar on without its folder.
    FakeShellModel shell;
    shell.microphone = Access::denied;
    shell.heard = false;
    shell.calendarOn = true;
    shell.calendar = Access::denied;
    PermissionsBannerViewModel banner(shell, *settings, false, {});
    ASSERT_FALSE(banner.isEmpty());

    ASSERT_TRUE(harness->loadFixed(u"qrc:/kavu/library/LibraryView.qml"_s,
                                  {{u"appModel"_s, QVariant::fromValue<QObject*>(model.get())},
                                   {u"bannerModel"_s, QVariant::fromValue<QObject*>(&banner)}},
                                  QSize(1100, 1200)))
        << harness->warnings().join(u'\n').toStdString();
    usePalette(harness->window(), dark);
    harness->settle();
    auto* library = harness->root()->property("viewModel").value<LibraryViewModel*>();
    ASSERT_TRUE(library);
    const QString key = MeetingSeries::seriesKey(kTitle).value_or(QString());
    ASSERT_FALSE(key.isEmpty());

    const std::pair<QString, QString> pages[] = {
        {u"placeholder"_s, QString()},
        {u"meeting"_s, withMinutes},
        {u"meeting-no-summary"_s, withoutMinutes},
        {u"series"_s, u"series:"_s + key},
        {u"ask"_s, u"preguntar"_s},
        {u"tasks"_s, u"pendientes"_s},
    };
    std::set<QString> seen;
    for (const auto& [page, selection] : pages) {
        SCOPED_TRACE(page.toStdString());
        library->setSelectionValue(selection);
        harness->settle();
        if (QQuickItem* series = harness->find(u"seriesView"_s)) {
            QObject* vm = series->property("viewModel").value<QObject*>();
            ASSERT_TRUE(vm);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->property("deriving").toBool(); }, 30000));
        }
        harness->root()->forceActiveFocus();
        // The chats' buttons as they look with a conversation and a question.
        for (const QString& name : {u"clearChatButton"_s, u"sendButton"_s})
            if (QQuickItem* button = harness->find(name))
                button->setEnabled(true);
        expectSymbolsStandOut(*harness, u"symbols-library-%1-%2"_s.arg(page, scheme), seen);
    }
    // What the screens above must have shown: the toolbar's import, the
    // sidebar's to-dos, ask and series folders, the banner's rows, the error
    // banner, the empty summary and the chats' clear buttons.
    for (const QString& name : {u"square.and.arrow.down"_s, u"checklist"_s, u"sparkle.magnifyingglass"_s,
                                u"folder"_s, u"speaker.slash"_s, u"mic.slash"_s, u"exclamationmark.triangle.fill"_s,
                                u"xmark"_s, u"doc.plaintext"_s, u"doc.text"_s, u"user-trash-symbolic"_s})
        EXPECT_TRUE(seen.contains(name)) << name.toStdString();

    // The scheme turns while the window is open: the symbols follow it.
    QmlHarness::useColorScheme(!dark);
    usePalette(harness->window(), !dark);
    library->setSelectionValue(u"series:"_s + key);
    harness->settle();
    harness->root()->forceActiveFocus();
    std::set<QString> after;
    expectSymbolsStandOut(*harness, u"symbols-library-turned-to-%1"_s.arg(dark ? u"light"_s : u"dark"_s), after);
    EXPECT_TRUE(after.contains(u"folder"_s));
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
    // Before the banner's model goes.
    harness.reset();
}

// The tray window with the compact banner, an error and its footer.
TEST_P(SymbolContrastTest, TrayWindowsSymbolsStandOut)
{
    const bool dark = GetParam();
    FakeShellModel shell;
    shell.microphone = Access::denied;
    shell.heard = false;
    shell.error = u"No se pudo guardar la reunión."_s;
    MenuBarViewModel view(shell, {});
    PermissionsBannerViewModel banner(shell, *settings, true, {});
    ASSERT_TRUE(harness->load(u"qrc:/kavu/qml/MenuBarView.qml"_s,
                              {{u"viewModel"_s, QVariant::fromValue<QObject*>(&view)},
                               {u"bannerModel"_s, QVariant::fromValue<QObject*>(&banner)}},
                              324))
        << harness->warnings().join(u'\n').toStdString();
    usePalette(harness->window(), dark);
    harness->settle();
    std::set<QString> seen;
    expectSymbolsStandOut(*harness, u"symbols-tray-%1"_s.arg(dark ? u"dark"_s : u"light"_s), seen);
    for (const QString& name : {u"speaker.slash"_s, u"exclamationmark.triangle.fill"_s, u"gearshape"_s, u"power"_s})
        EXPECT_TRUE(seen.contains(name)) << name.toStdString();
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
    harness.reset();
}

INSTANTIATE_TEST_SUITE_P(Schemes, SymbolContrastTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

} // namespace
