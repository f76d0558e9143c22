#include "SettingsFixture.h"
#include "support/DrawnContrast.h"
#include "ui/QmlHarness.h"

#include "foundation/AppLanguage.h"
#include "support/SpecialFiles.h"
#include "platform/FakePermissions.h"
#include "ui/settings/EmailSignIn.h"
#include "ui/settings/PermissionsSectionViewModel.h"
#include "ui/settings/SignInViewModel.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStyleHints>
#include <QScopeGuard>
#include <QTest>

using namespace kavu;
using namespace kavu::test;

namespace {

// Each tab drawn in its main states, light and dark, Spanish and English;
// the images land in the screenshots folder for review.
class SettingsScreensTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        saved = AppLanguage::current();
    }
    void TearDown() override
    {
        QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Unknown);
        AppLanguage::setCurrent(saved);
        SettingsFixture::TearDown();
    }

    std::unique_ptr<QmlHarness> load(SettingsViewModel& view, PermissionsSectionViewModel* section)
    {
        auto harness = std::make_unique<QmlHarness>();
        const QSize size = view.frame() + QSize(0, 60);
        EXPECT_TRUE(harness->loadFixed(QStringLiteral("qrc:/kavu/settings/SettingsView.qml"),
                                       {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(&view)},
                                        {QStringLiteral("permissionsSection"), QVariant::fromValue<QObject*>(section)}},
                                       size))
            << harness->warnings().join(u'\n').toStdString();
        return harness;
    }

    bool shown(QmlHarness& harness, const QString& name)
    {
        QQuickItem* item = harness.find(name);
        return item && item->isVisible();
    }

    AppLanguage::Value saved = AppLanguage::system;
    FakePermissions permissions;
};

} // namespace

TEST_F(SettingsScreensTest, EveryTabInBothSchemesAndLanguages)
{
    const QDateTime jan(QDate(2026, 1, 10), QTime(9, 0), QTimeZone::UTC);
    storeProfiles({profile(QStringLiteral("Ana"), {{QStringLiteral("Zoom"), jan}, {QStringLiteral("Google Meet"), jan}})});
    settings->setBool(QStringLiteral("rememberVoices"), true);
    settings->setBool(QStringLiteral("calendarEnabled"), true);
    settings->setString(QStringLiteral("userName"), QStringLiteral("Irene"));
    permissions.statuses[Permission::microphone] = Access::denied;
    for (const bool english : {false, true}) {
        AppLanguage::setCurrent(english ? AppLanguage::english : AppLanguage::spanish);
        for (const bool dark : {false, true}) {
            QGuiApplication::styleHints()->setColorScheme(dark ? Qt::ColorScheme::Dark : Qt::ColorScheme::Light);
            Account& shared = makeAccount(true);
            auto model = makeModel();
            calendarSource->authorized = true;
            auto view = makeSettings(*model, shared);
            PermissionsSectionViewModel section(permissions, *model, {});
            for (const QString tab : {"general", "account", "recording", "summaries", "advanced"}) {
                view->setTab(tab);
                auto harness = load(*view, &section);
                ASSERT_TRUE(harness->root());
                EXPECT_TRUE(harness->find(QStringLiteral("tab_") + tab));
                harness->grab(QStringLiteral("settings-%1-%2-%3").arg(tab, english ? QStringLiteral("en") : QStringLiteral("es"),
                                                                      dark ? QStringLiteral("dark") : QStringLiteral("light")));
                EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
            }
        }
    }
}

// Each tab in the light and dark schemes, scrolled from top to end: every
// symbol (the tabs' own among them) stands out from its surface at 3:1,
// and the green "Listo" of a granted permission reads at 4.5:1.
TEST_F(SettingsScreensTest, SymbolsAndGreenTextsStandOutInBothSchemes)
{
    AppLanguage::setCurrent(AppLanguage::spanish);
    storeProfiles({profile(QStringLiteral("Ana"), {{QStringLiteral("Zoom"), clock.now().addDays(-3)}})});
    settings->setBool(QStringLiteral("rememberVoices"), true);
    const auto restore = qScopeGuard([] { QmlHarness::useColorScheme(std::nullopt); });
    for (const bool dark : {false, true}) {
        QmlHarness::useColorScheme(dark);
        Account& shared = makeAccount(true);
        auto model = makeModel();
        auto view = makeSettings(*model, shared);
        PermissionsSectionViewModel section(permissions, *model, {});
        section.refresh();
        int tabSymbols = 0;
        int done = 0;
        for (const QString tab : {"general", "account", "recording", "summaries", "advanced"}) {
            const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            SCOPED_TRACE((tab + u' ' + scheme).toStdString());
            view->setTab(tab);
            auto harness = load(*view, &section);
            ASSERT_TRUE(harness->root());
            QQuickItem* page = harness->find(QStringLiteral("tabPage"));
            ASSERT_TRUE(page);
            auto* flickable = page->parentItem() ? page->parentItem()->parentItem() : nullptr;
            ASSERT_TRUE(flickable && flickable->inherits("QQuickFlickable"));
            const qreal end = std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
            for (qreal y = 0;; y = std::min(end, y + flickable->height() / 2)) {
                flickable->setProperty("contentY", y);
                const QImage image = harness->grab(QStringLiteral("settings-symbols-%1-%2-%3").arg(tab, scheme).arg(int(y)));
                for (const ShownSymbol& symbol : shownSymbols(harness->window()->contentItem())) {
                    tabSymbols += symbol.where.contains(QStringLiteral("tab_"));
                    const Drawn drawn = symbolAsDrawn(image, symbol.box);
                    EXPECT_GE(drawn.ratio, 3.0) << symbol.name.toStdString() << " at " << symbol.where.toStdString()
                                                << " is " << drawn.ink.name().toStdString() << " on "
                                                << drawn.surface.name().toStdString();
                }
                for (QQuickItem* label : harness->root()->findChildren<QQuickItem*>()) {
                    if (label->property("text").toString() != QStringLiteral("Listo") || !label->isVisible())
                        continue;
                    const QSizeF size(label->property("contentWidth").toReal(), label->property("contentHeight").toReal());
                    const QRect box = label->mapRectToScene(QRectF(QPointF(), size)).toAlignedRect();
                    if (!QRect(QPoint(), harness->window()->size()).contains(box)
                        || !flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height())).contains(box))
                        continue;
                    ++done;
                    const Drawn drawn = asDrawn(image, box);
                    EXPECT_GE(drawn.ratio, 4.5) << "Listo is " << drawn.ink.name().toStdString() << " on "
                                                << drawn.surface.name().toStdString();
                }
                if (y >= end)
                    break;
            }
            EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
        }
        // Every tab's symbol, on every tab; both granted permissions.
        EXPECT_GE(tabSymbols, 25);
        EXPECT_GE(done, 2);
    }
}

TEST_F(SettingsScreensTest, RecordingTabStatesAndTheRetentionDialog)
{
    AppLanguage::setCurrent(AppLanguage::spanish);
    settings->setString(AudioRetention::sinceKey(), formatIsoDate(clock.now().addDays(-365)));
    meetingWithAudio(QStringLiteral("old"), 40);
    settings->setInteger(QStringLiteral("audioRetentionDays"), 365);
    settings->setBool(QStringLiteral("calendarEnabled"), true);
    Account& shared = makeAccount(false);
    auto model = makeModel();
    calendarSource->authorized = false;
    auto view = makeSettings(*model, shared);
    view->setTab(QStringLiteral("recording"));
    PermissionsSectionViewModel section(permissions, *model, {});
    auto harness = load(*view, &section);
    ASSERT_TRUE(harness->root());
    // The picker shows the stored period ("1 año").
    ASSERT_TRUE(harness->find(QStringLiteral("retentionCombo")));
    EXPECT_EQ(harness->find(QStringLiteral("retentionCombo"))->property("currentIndex").toInt(), 3);
    EXPECT_TRUE(shown(*harness, QStringLiteral("calendarPermissionRow")));
    EXPECT_FALSE(shown(*harness, QStringLiteral("briefControls")));
    EXPECT_FALSE(shown(*harness, QStringLiteral("activationHint")));
    harness->grab(QStringLiteral("settings-recording-no-access"));

    // No notification settings to open: the row says what to check, under it.
    permissions.statuses[Permission::notifications] = Access::denied;
    section.refresh();
    permissions.settingsFound = false;
    section.allowNotifications();
    harness->settle();
    EXPECT_TRUE(shown(*harness, QStringLiteral("notificationSettingsHelp")));
    harness->grab(QStringLiteral("settings-recording-notification-help"));
    permissions.settingsFound = true;
    section.allowNotifications();
    harness->settle();
    EXPECT_FALSE(shown(*harness, QStringLiteral("notificationSettingsHelp")));

    view->pickRetention(7);
    harness->settle();
    harness->grab(QStringLiteral("settings-recording-retention-dialog"));
    QQuickItem* confirm = harness->find(QStringLiteral("dialog_confirm"), harness->window()->contentItem());
    ASSERT_TRUE(confirm);
    harness->click(confirm);
    harness->settle();
    EXPECT_EQ(model->audioRetentionDays(), 7);
    EXPECT_FALSE(view->retentionPending());
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

// Settings whose file could not be read are kept for the run only: the
// window says so over every tab, and a change made there is not saved.
TEST_F(SettingsScreensTest, SettingsThatCannotBeSavedSaySoOverEveryTab)
{
    AppLanguage::setCurrent(AppLanguage::spanish);
    Account& shared = makeAccount(false);
    {
        // Readable settings: nothing to say.
        auto model = makeModel();
        auto view = makeSettings(*model, shared);
        auto harness = std::make_unique<QmlHarness>();
        ASSERT_TRUE(harness->load(QStringLiteral("qrc:/kavu/settings/SettingsView.qml"),
                                  {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(view.get())}},
                                  view->frame().width() + 24));
        EXPECT_FALSE(shown(*harness, QStringLiteral("unsavedNotice")));
    }

    const QString path = dir.filePath(QStringLiteral("settings-fifo.json"));
    ASSERT_TRUE(makeSpecialFile(SpecialFile::fifo, path));
    FifoWatch watch(path);
    settings = std::make_unique<Settings>(path);
    EXPECT_FALSE(watch.stop()) << "the load waited at the FIFO";
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    for (const QString tab : {"general", "recording"}) {
        view->setTab(tab);
        auto harness = std::make_unique<QmlHarness>();
        ASSERT_TRUE(harness->load(QStringLiteral("qrc:/kavu/settings/SettingsView.qml"),
                                  {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(view.get())}},
                                  view->frame().width() + 24))
            << harness->warnings().join(u'\n').toStdString();
        QQuickItem* notice = harness->find(QStringLiteral("unsavedNotice"));
        ASSERT_TRUE(notice && notice->isVisible());
        EXPECT_TRUE(notice->property("text").toString().contains(QStringLiteral("no se pueden guardar")));
        // The tab below keeps its whole height.
        QQuickItem* scroller = harness->find(QStringLiteral("tabScroller"));
        ASSERT_TRUE(scroller);
        EXPECT_GE(scroller->height(), view->frame().height());
        harness->grab(QStringLiteral("settings-%1-unsaved").arg(tab));
        EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
    }
    view->setShareStats(!view->shareStats());
    settings->flush();
    EXPECT_TRUE(settings->lastError());
    EXPECT_TRUE(isStill(SpecialFile::fifo, path));
}

TEST_F(SettingsScreensTest, OwnKeyRowsNeverShowTheKey)
{
    AppLanguage::setCurrent(AppLanguage::spanish);
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    view->setTab(QStringLiteral("advanced"));
    auto harness = load(*view, nullptr);
    ASSERT_TRUE(harness->root());
    view->setAPIKeyInput(QStringLiteral("sk-ant-secreto"));
    harness->settle();
    QQuickItem* field = harness->find(QStringLiteral("apiKeyField"));
    ASSERT_TRUE(field);
    EXPECT_NE(field->property("displayText").toString(), QStringLiteral("sk-ant-secreto"));
    EXPECT_FALSE(field->property("displayText").toString().contains(QStringLiteral("sk")));
    harness->grab(QStringLiteral("settings-advanced-key-typed"));
    view->saveAPIKey();
    harness->settle();
    EXPECT_TRUE(shown(*harness, QStringLiteral("keySaved")));
    harness->grab(QStringLiteral("settings-advanced-key-saved"));
}

TEST_F(SettingsScreensTest, SignInControlsInBothStates)
{
    for (const bool english : {false, true}) {
        AppLanguage::setCurrent(english ? AppLanguage::english : AppLanguage::spanish);
        for (const bool dark : {false, true}) {
            QGuiApplication::styleHints()->setColorScheme(dark ? Qt::ColorScheme::Dark : Qt::ColorScheme::Light);
            Account& shared = makeAccount(true);
            auto model = makeModel();
            auto harness = std::make_unique<QmlHarness>();
            ASSERT_TRUE(harness->load(QStringLiteral("qrc:/kavu/settings/SignInButtons.qml"),
                                      {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())},
                                       {QStringLiteral("account"), QVariant::fromValue<QObject*>(&shared)}},
                                      320))
                << harness->warnings().join(u'\n').toStdString();
            auto* state = harness->root()->property("signInState").value<QObject*>();
            ASSERT_TRUE(state);
            state->setProperty("emailSignInEnabled", true);
            harness->settle();
            const QString suffix = QStringLiteral("%1-%2").arg(english ? QStringLiteral("en") : QStringLiteral("es"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(shown(*harness, QStringLiteral("appleSignIn")));
            EXPECT_TRUE(shown(*harness, QStringLiteral("emailSeparator")));
            EXPECT_TRUE(shown(*harness, QStringLiteral("legalNote")));
            EXPECT_FALSE(harness->find(QStringLiteral("legalNote"))->property("text").toString().contains(u"kavu:"));
            harness->grab(QStringLiteral("signin-address-") + suffix);

            // A code sent: only the code entry stays.
            backend.handler = [](const FakeBackend::Request&) { return FakeBackend::Reply{200, "{}"}; };
            auto* email = harness->root()->property("emailState").value<EmailSignIn*>();
            ASSERT_TRUE(email);
            email->setEmail(QStringLiteral("irene@example.com"));
            QSignalSpy finished(email, &EmailSignIn::finished);
            email->send(email->email());
            ASSERT_TRUE(finished.wait(30000));
            harness->settle();
            EXPECT_FALSE(shown(*harness, QStringLiteral("appleSignIn")));
            EXPECT_FALSE(shown(*harness, QStringLiteral("emailSeparator")));
            EXPECT_FALSE(shown(*harness, QStringLiteral("legalNote")));
            EXPECT_TRUE(shown(*harness, QStringLiteral("codeEntry")));
            QQuickItem* confirm = harness->find(QStringLiteral("confirmCode"));
            EXPECT_FALSE(confirm->isEnabled());
            email->setCode(QStringLiteral("12 34 56"));
            harness->settle();
            EXPECT_TRUE(confirm->isEnabled());
            harness->grab(QStringLiteral("signin-code-") + suffix);
            EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
        }
    }

    // Without the e-mail sign-in the consent line follows Google directly.
    Account& shared = makeAccount(true);
    auto model = makeModel();
    QmlHarness harness;
    ASSERT_TRUE(harness.load(QStringLiteral("qrc:/kavu/settings/SignInButtons.qml"),
                             {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())},
                              {QStringLiteral("account"), QVariant::fromValue<QObject*>(&shared)}},
                             320));
    harness.root()->property("signInState").value<QObject*>()->setProperty("emailSignInEnabled", false);
    harness.settle();
    EXPECT_FALSE(shown(harness, QStringLiteral("emailSeparator")));
    EXPECT_FALSE(shown(harness, QStringLiteral("emailSignIn")));
    EXPECT_TRUE(shown(harness, QStringLiteral("legalNote")));
    EXPECT_FALSE(shown(harness, QStringLiteral("browserWait")));

    // During a browser sign-in both buttons are off; only Apple reads "Abriendo…".
    AppLanguage::setCurrent(AppLanguage::spanish);
    auto running = shared.signIn(Account::Provider::apple);
    harness.settle();
    EXPECT_FALSE(harness.find(QStringLiteral("appleSignIn"))->isEnabled());
    EXPECT_FALSE(harness.find(QStringLiteral("googleSignIn"))->isEnabled());
    EXPECT_EQ(harness.find(QStringLiteral("appleSignIn"))->property("text").toString(), QStringLiteral("Abriendo…"));
    EXPECT_EQ(harness.find(QStringLiteral("googleSignIn"))->property("text").toString(), QStringLiteral("Continuar con Google"));
    // The wait ends where it shows: its cancel frees the buttons again,
    // with nothing to read as an error.
    ASSERT_TRUE(shown(harness, QStringLiteral("browserWait")));
    harness.grab(QStringLiteral("signin-opening"));
    harness.click(harness.find(QStringLiteral("cancelSignIn")));
    EXPECT_FALSE(QCoro::waitFor(running));
    harness.settle();
    EXPECT_FALSE(shared.isSigningIn());
    EXPECT_TRUE(shared.signInErrorText().isEmpty());
    EXPECT_FALSE(shown(harness, QStringLiteral("browserWait")));
    EXPECT_TRUE(harness.find(QStringLiteral("appleSignIn"))->isEnabled());
    EXPECT_EQ(harness.find(QStringLiteral("appleSignIn"))->property("text").toString(), QStringLiteral("Continuar con Apple"));
}

TEST_F(SettingsScreensTest, TheApplicationsSceneMakesItsViewModels)
{
    AppLanguage::setCurrent(AppLanguage::spanish);
    makeAccount(false);
    auto model = makeModel();
    QObject shell;
    auto harness = std::make_unique<QmlHarness>();
    harness->engine().rootContext()->setContextProperty(QStringLiteral("appModel"), model.get());
    harness->engine().rootContext()->setContextProperty(QStringLiteral("shell"), &shell);
    ASSERT_TRUE(harness->loadFixed(QStringLiteral("qrc:/kavu/settings/SettingsScene.qml"), {}, QSize(560, 620)))
        << harness->warnings().join(u'\n').toStdString();
    harness->settle();
    EXPECT_TRUE(harness->find(QStringLiteral("tabBar")));
    EXPECT_TRUE(harness->find(QStringLiteral("tab_general")));
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

// Every option of every picker fits its box unless the box has reached its
// widest: a choice cut short ("Igual que el sist") leaves the user guessing,
// and the languages' texts differ in length.
TEST_F(SettingsScreensTest, PickersShowTheirWholeOptions)
{
    settings->setBool(QStringLiteral("calendarEnabled"), true);
    for (const bool english : {false, true}) {
        AppLanguage::setCurrent(english ? AppLanguage::english : AppLanguage::spanish);
        Account& shared = makeAccount(false);
        auto model = makeModel();
        calendarSource->authorized = true;
        auto view = makeSettings(*model, shared);
        PermissionsSectionViewModel section(permissions, *model, {});
        int pickers = 0;
        for (const QString tab : {"general", "recording", "advanced"}) {
            view->setTab(tab);
            auto harness = load(*view, &section);
            ASSERT_TRUE(harness->root());
            harness->settle();
            for (QQuickItem* combo : harness->root()->findChildren<QQuickItem*>()) {
                if (!combo->objectName().endsWith(QStringLiteral("Combo")) || !combo->isVisible())
                    continue;
                ++pickers;
                const QFontMetricsF metrics(combo->property("font").value<QFont>());
                const qreal room = combo->property("availableWidth").toReal();
                // Every option fits, on more lines where the row is narrow:
                // no word is wider than the box.
                for (const QVariant& option : combo->property("model").toList()) {
                    const QString text = option.toMap().value(QStringLiteral("text")).toString();
                    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
                        EXPECT_LE(metrics.horizontalAdvance(word), room)
                            << combo->objectName().toStdString() << " cuts \"" << text.toStdString() << "\" in " << tab.toStdString();
                }
                // The shown choice is drawn whole inside the box, however long.
                auto* shownText = qobject_cast<QQuickItem*>(combo->property("contentItem").value<QObject*>());
                ASSERT_TRUE(shownText);
                EXPECT_LE(shownText->property("contentWidth").toReal(), shownText->width() + 0.5)
                    << combo->objectName().toStdString() << " in " << tab.toStdString();
                EXPECT_LE(shownText->property("contentHeight").toReal(), shownText->height() + 0.5)
                    << combo->objectName().toStdString() << " \"" << shownText->property("text").toString().toStdString()
                    << "\" in " << tab.toStdString();
                const QRectF box = combo->mapRectToItem(harness->root(), QRectF(0, 0, combo->width(), combo->height()));
                EXPECT_LE(box.right(), harness->root()->width() + 0.5) << combo->objectName().toStdString();
            }
        }
        EXPECT_GE(pickers, 4);
    }
}

TEST_F(SettingsScreensTest, TheAdvancedTabScrollsToItsLastSectionAndTheTabsShowWhole)
{
    AppLanguage::setCurrent(AppLanguage::spanish);
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    view->setTab(QStringLiteral("advanced"));
    // The window's own size for the tab: the form is taller than it.
    auto harness = std::make_unique<QmlHarness>();
    ASSERT_TRUE(harness->loadFixed(QStringLiteral("qrc:/kavu/settings/SettingsView.qml"),
                                   {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(view.get())}},
                                   QSize(view->frame().width(), view->frame().height() + 60)));
    harness->settle();
    QQuickItem* button = harness->find(QStringLiteral("openDataFolder"));
    ASSERT_TRUE(button);
    QQuickItem* page = harness->find(QStringLiteral("tabPage"));
    ASSERT_TRUE(page);
    auto* flickable = page->parentItem() ? page->parentItem()->parentItem() : nullptr;
    ASSERT_TRUE(flickable && flickable->inherits("QQuickFlickable"));
    // Scrolled to the end, the last button is wholly inside the view.
    const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
    flickable->setProperty("contentY", std::max<qreal>(0, end));
    harness->settle();
    const QRectF shown = button->mapRectToItem(flickable, QRectF(0, 0, button->width(), button->height()));
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), flickable->height()) << "the last section stays out of reach";
    harness->grab(QStringLiteral("settings-advanced-scrolled-end"));

    // Each tab's icon and label lie inside its button and the bar.
    QQuickItem* bar = harness->find(QStringLiteral("tabBar"));
    ASSERT_TRUE(bar);
    int tabs = 0;
    for (const QVariant& entry : view->property("tabs").toList()) {
        const QString tab = entry.toMap().value(QStringLiteral("id")).toString();
        QQuickItem* button = harness->find(QStringLiteral("tab_") + tab);
        ASSERT_TRUE(button) << tab.toStdString();
        ++tabs;
        auto* content = qobject_cast<QQuickItem*>(button->property("contentItem").value<QObject*>());
        ASSERT_TRUE(content);
        const QRectF inBar = content->mapRectToItem(bar, QRectF(0, 0, content->width(), content->height()));
        // Not against the bar's top edge either.
        EXPECT_GE(inBar.top(), 4) << tab.toStdString();
        EXPECT_LE(inBar.bottom(), bar->height()) << tab.toStdString();
        EXPECT_LE(content->implicitHeight(), content->height() + 0.5) << tab.toStdString();
    }
    EXPECT_GE(tabs, 4);
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();

    // A window fitted to a screen shorter than the tab: the tab's view
    // shrinks with it and still scrolls to its last section.
    view->setTab(QStringLiteral("recording"));
    QmlHarness shorter;
    const int height = 500;
    ASSERT_TRUE(shorter.loadFixed(QStringLiteral("qrc:/kavu/settings/SettingsView.qml"),
                                  {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(view.get())}},
                                  QSize(view->frame().width(), height)));
    shorter.settle();
    ASSERT_GT(view->frame().height(), height);
    QQuickItem* scroller = shorter.find(QStringLiteral("tabScroller"));
    ASSERT_TRUE(scroller);
    const QRectF inWindow = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
    EXPECT_LE(inWindow.bottom(), height + 0.5) << "the tab's bottom is out of the window";
    QQuickItem* shortPage = shorter.find(QStringLiteral("tabPage"));
    ASSERT_TRUE(shortPage);
    auto* shortFlickable = shortPage->parentItem() ? shortPage->parentItem()->parentItem() : nullptr;
    ASSERT_TRUE(shortFlickable && shortFlickable->inherits("QQuickFlickable"));
    // It shrank with the window instead of keeping the tab's full height.
    EXPECT_LT(shortFlickable->height(), view->frame().height());
    shorter.grab(QStringLiteral("settings-recording-short-screen"));
    EXPECT_TRUE(shorter.warnings().isEmpty()) << shorter.warnings().join(u'\n').toStdString();
}
