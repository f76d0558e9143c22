// The settings window on a 1366 × 768 screen: wherever it stands, every tab
// lies inside the screen's available area, and the recording tab's last row
// scrolls into sight.
#include "SettingsFixture.h"
#include "ui/QmlHarness.h"

#include "foundation/AppLanguage.h"
#include "platform/FakePermissions.h"
#include "ui/settings/PermissionsSectionViewModel.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace kavu;
using namespace kavu::test;

namespace {

// Read by the test entry before the application is made: the offscreen
// platform then has one screen of the size of a small laptop's.
const bool smallScreen = [] {
    if (!qEnvironmentVariableIsSet("KAVU_TEST_QPA"))
        qputenv("KAVU_TEST_QPA", "offscreen:configfile=" KAVU_SMALL_SCREEN);
    return true;
}();

class Shell : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString settingsContent MEMBER content CONSTANT)
public:
    QString content;
};

class SettingsWindowFit : public SettingsFixture {};

QQuickItem* named(QQuickItem* root, const QString& name)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = named(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

TEST_F(SettingsWindowFit, EveryTabFitsTheScreenAndTheLastRowScrollsIntoSight)
{
    ASSERT_TRUE(smallScreen);
    AppLanguage::setCurrent(AppLanguage::spanish);
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    FakePermissions permissions;
    PermissionsSectionViewModel section(permissions, *model, {});

    QmlHarness harness;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile content(dir.filePath(QStringLiteral("Content.qml")));
    ASSERT_TRUE(content.open(QIODevice::WriteOnly));
    content.write("import QtQuick\nimport Kavu.Settings\n"
                  "SettingsView { settings: testSettings; permissionsSection: testSection }\n");
    content.close();
    Shell shell;
    shell.content = QUrl::fromLocalFile(content.fileName()).toString();
    QQmlContext* context = harness.engine().rootContext();
    context->setContextProperty(QStringLiteral("shell"), &shell);
    context->setContextProperty(QStringLiteral("testSettings"), view.get());
    context->setContextProperty(QStringLiteral("testSection"), &section);
    QQmlComponent component(&harness.engine(), QUrl(QStringLiteral("qrc:/kavu/qml/SettingsWindow.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    const QRect area = window->screen()->availableGeometry();
    ASSERT_EQ(area.height(), 768) << "the small screen was not set up";

    QStringList tabs;
    for (const QVariant& entry : view->property("tabs").toList())
        tabs << entry.toMap().value(QStringLiteral("id")).toString();
    ASSERT_TRUE(tabs.contains(QStringLiteral("recording")));

    // The window settles at the tab's height with its frame inside the area;
    // a move it makes for that comes a moment after the new height.
    const auto fits = [&](const QString& what) {
        const bool settled = QTest::qWaitFor(
            [&] {
                return window->height() == window->property("fittedHeight").toInt()
                    && area.contains(window->frameGeometry());
            },
            30000);
        EXPECT_TRUE(settled) << what.toStdString() << ": the window reaches y " << window->frameGeometry().bottom();
        return settled;
    };

    struct Opening {
        const char* tab;
        int y; // where the window manager put the window
    };
    // As seen on a small laptop: opened on General at y 161, and once more
    // straight on the recording tab at the same place.
    const Opening openings[] = {{"general", 161}, {"recording", 161}, {"general", 700}};
    for (const Opening& opening : openings) {
        const QString start = QString::fromLatin1(opening.tab);
        view->setTab(start);
        window->setPosition(400, opening.y);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        fits(start + QStringLiteral(" opened at ") + QString::number(opening.y));
        for (const QString& tab : std::as_const(tabs)) {
            view->setTab(tab);
            if (!fits(tab + QStringLiteral(" after ") + start))
                break;
        }
        window->hide();
    }

    // On the recording tab, scrolled to its end, the last permission row
    // lies inside the tab's view and on the screen.
    view->setTab(QStringLiteral("recording"));
    window->setPosition(400, 161);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    fits(QStringLiteral("recording to scroll"));
    QQuickItem* row = named(window->contentItem(), QStringLiteral("calendarRow"));
    QQuickItem* page = named(window->contentItem(), QStringLiteral("tabPage"));
    ASSERT_TRUE(row && page);
    auto* flickable = page->parentItem() ? page->parentItem()->parentItem() : nullptr;
    ASSERT_TRUE(flickable && flickable->inherits("QQuickFlickable"));
    const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
    flickable->setProperty("contentY", std::max<qreal>(0, end));
    QTest::qWait(50);
    const QRectF inView = row->mapRectToItem(flickable, QRectF(0, 0, row->width(), row->height()));
    EXPECT_GE(inView.top(), 0);
    EXPECT_LE(inView.bottom(), flickable->height() + 0.5) << "the last row stays out of the tab's reach";
    const QRectF onScreen(window->mapToGlobal(row->mapToScene(QPointF(0, 0))), row->size());
    EXPECT_LE(onScreen.bottom(), area.bottom() + 1) << "the last row is below the screen";
    EXPECT_GE(onScreen.top(), area.top());
    QDir().mkpath(QStringLiteral(KAVU_UI_SHOTS_DIR));
    window->grabWindow().save(QStringLiteral(KAVU_UI_SHOTS_DIR "/settings-window-small-screen.png"));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

#include "SettingsWindowFitTest.moc"
