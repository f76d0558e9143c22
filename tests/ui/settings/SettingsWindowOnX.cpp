// The settings window on a real X server: tabs changed with the mouse, a
// shorter retention picked from its menu and confirmed in its dialog.
#include "SettingsFixture.h"
#include "ui/QmlHarness.h"

#include "foundation/AppLanguage.h"
#include "platform/FakePermissions.h"
#include "ui/settings/PermissionsSectionViewModel.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

using namespace kavu;
using namespace kavu::test;

namespace {

class SettingsWindowOnX : public SettingsFixture {};

// The visible item under `root` whose text is `text`, searched through the
// whole scene (popups live in the window's overlay).
QQuickItem* withText(QQuickItem* root, const QString& text)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->isVisible() && child->property("text").toString() == text)
            return child;
        if (QQuickItem* found = withText(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

TEST_F(SettingsWindowOnX, TabsByMouseAndARetentionConfirmed)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server";
    AppLanguage::setCurrent(AppLanguage::spanish);
    settings->setString(AudioRetention::sinceKey(), formatIsoDate(clock.now().addDays(-365)));
    meetingWithAudio(QStringLiteral("old"), 40);
    settings->setInteger(QStringLiteral("audioRetentionDays"), -1);
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    FakePermissions permissions;
    PermissionsSectionViewModel section(permissions, *model, {});

    QmlHarness harness;
    ASSERT_TRUE(harness.loadFixed(QStringLiteral("qrc:/kavu/settings/SettingsView.qml"),
                                  {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(view.get())},
                                   {QStringLiteral("permissionsSection"), QVariant::fromValue<QObject*>(&section)}},
                                  QSize(560, 760)))
        << harness.warnings().join(u'\n').toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window())) << "the settings window was never shown";

    for (const QString tab : {"summaries", "advanced", "recording"}) {
        harness.click(harness.find(QStringLiteral("tab_") + tab));
        EXPECT_EQ(view->tab(), tab);
        EXPECT_EQ(settings->string(QStringLiteral("settingsTab")), std::optional<QString>(tab));
    }

    QQuickItem* combo = harness.find(QStringLiteral("retentionCombo"));
    ASSERT_TRUE(combo);
    harness.click(combo);
    // Menus and dialogs open with a transition: wait for what is needed, not a time.
    const auto waitForText = [&](const QString& text) {
        QQuickItem* found = nullptr;
        // The caller asserts on what it gets: nothing after the deadline.
        if (!QTest::qWaitFor([&] { return (found = withText(harness.window()->contentItem(), text)) != nullptr; },
                             30000))
            return static_cast<QQuickItem*>(nullptr);
        return found;
    };
    QQuickItem* never = waitForText(QStringLiteral("Nunca (se borra al terminar el resumen)"));
    ASSERT_TRUE(never) << "the menu did not open";
    harness.click(never);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->retentionPending(); }, 30000));
    QQuickItem* confirm = waitForText(QStringLiteral("Borrar audio"));
    ASSERT_TRUE(confirm);
    harness.grab(QStringLiteral("settings-x-retention-dialog"));
    harness.click(confirm);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->retentionPending(); }, 30000));
    EXPECT_EQ(model->audioRetentionDays(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !QFile::exists(meetingFolder(QStringLiteral("old")) + QStringLiteral("/mic.wav")); }, 30000));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}
