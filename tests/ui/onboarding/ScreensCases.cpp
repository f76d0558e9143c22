// The onboarding's QML loaded offscreen over the fixture's model: every step
// in its main states, light and dark, Spanish and English, grabbed to PNG
// files for review; any QML warning fails, and so does a symbol that does not
// stand out from its surface.
#include "OnboardingFixture.h"
#include "QmlHarness.h"
#include "support/DrawnContrast.h"

#include "ui/onboarding/ClaudeStep.h"
#include "ui/onboarding/DoneStep.h"
#include "ui/onboarding/OnboardingQml.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/PermissionsStep.h"

#include "audio/AudioTestSupport.h"
#include "summaries/CloudReplies.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace kavu::test {
namespace {

const QString kView = u"qrc:/kavu/onboarding/OnboardingView.qml"_s;

class OnboardingScreensTest : public OnboardingFixture {
protected:
    void SetUp() override
    {
        OnboardingFixture::SetUp();
        // Downloads the screens start wait on a server that never answers,
        // so the footer shows a download in progress.
        silent.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&silent, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = silent.nextPendingConnection())
                held.push_back(socket);
        });
        WhisperModel::setRepository(
            {QUrl(u"http://127.0.0.1:%1"_s.arg(silent.serverPort())), QStringLiteral("owner")});
        registerOnboardingQml();
        QmlHarness::useColorScheme(false);
    }
    void TearDown() override
    {
        harness.reset();
        QmlHarness::useColorScheme(false);
        // The waiting downloads fail now.
        for (QTcpSocket* socket : held)
            socket->abort();
        silent.close();
        OnboardingFixture::TearDown();
    }

    bool load(Account& account, bool dark = false)
    {
        harness.reset();
        QmlHarness::useColorScheme(dark);
        harness = std::make_unique<QmlHarness>();
        const QVariantMap properties{{u"appModel"_s, QVariant::fromValue<QObject*>(model ? model.get() : &makeOnboardingModel())},
                                     {u"account"_s, QVariant::fromValue<QObject*>(&account)}};
        if (!harness->loadFixed(kView, properties, QSize(600, 640)))
            return false;
        harness->window()->setColor(dark ? QColor(36, 36, 36) : QColor(246, 245, 244));
        harness->settle();
        return true;
    }
    OnboardingView& flow() const
    {
        return *qobject_cast<OnboardingView*>(harness->root()->property("flow").value<QObject*>());
    }
    template <typename T> T* stepModel() const
    {
        auto* item = harness->root()->property("stepItem").value<QQuickItem*>();
        return item ? qobject_cast<T*>(item->property("viewModel").value<QObject*>()) : nullptr;
    }
    void goTo(int step)
    {
        while (flow().step() < step)
            flow().move(1);
        harness->settle();
    }
    bool shown(const QString& name) const
    {
        QQuickItem* item = harness->find(name);
        return item && item->isVisible();
    }
    QString text(const QString& name) const
    {
        QQuickItem* item = harness->find(name);
        return item ? item->property("text").toString() : QString();
    }
    // Grabs the window; every symbol it shows stands out at 3:1 on its surface.
    void shot(const QString& name)
    {
        const QImage image = harness->grab(u"onboarding-"_s + name);
        for (const ShownSymbol& symbol : shownSymbols(harness->window()->contentItem())) {
            if (!symbol.enabled)
                continue;
            const Drawn drawn = symbolAsDrawn(image, symbol.box);
            EXPECT_GE(drawn.ratio, 3.0) << name.toStdString() << ": " << symbol.name.toStdString() << " at "
                                        << symbol.where.toStdString() << " is " << drawn.ink.name().toStdString()
                                        << " on " << drawn.surface.name().toStdString();
        }
    }
    std::string warnings() const { return harness->warnings().join(u'\n').toStdString(); }
    // Types into the window's focused item, one key press a character.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, harness->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, harness->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        harness->settle();
    }
    void pressReturn()
    {
        QTest::keyClick(harness->window(), Qt::Key_Return);
        harness->settle();
    }
    void feedMonitor(bool heard)
    {
        QTimer::singleShot(200, [this, heard] {
            if (auto capture = captureOf(u"speakers.monitor"_s))
                FakeAudioServer::feed(*capture, sine(16000, 1, 4800, 880, heard ? 0.3f : 0.0f));
        });
    }

    std::unique_ptr<QmlHarness> harness;
    QTcpServer silent;
    std::vector<QTcpSocket*> held;
};

TEST_F(OnboardingScreensTest, WelcomeInBothLanguagesAndSchemes)
{
    struct Case {
        AppLanguage::Value language;
        bool dark;
        const char* name;
        const char* primary;
    };
    const Case cases[] = {{AppLanguage::spanish, false, "welcome-es-light", "Empezar"},
                          {AppLanguage::english, true, "welcome-en-dark", "Get started"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppLanguage::setCurrent(c.language);
        ASSERT_TRUE(load(noBackend(), c.dark)) << warnings();
        EXPECT_EQ(flow().step(), 0);
        EXPECT_FALSE(shown(u"backButton"_s));
        EXPECT_FALSE(shown(u"downloadProgress"_s));
        EXPECT_EQ(text(u"primaryButton"_s), QString::fromUtf8(c.primary));
        EXPECT_TRUE(harness->find(u"language"_s + QString::number(int(c.language)))->property("checked").toBool());
        shot(QString::fromLatin1(c.name));
        EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
    }
}

TEST_F(OnboardingScreensTest, ARefusedLanguageChangeShowsTheOrangeLine)
{
    auto& m = makeOnboardingModel();
    m.m_isProcessing = true;
    ASSERT_TRUE(load(noBackend())) << warnings();
    harness->click(harness->find(u"language2"_s));
    harness->settle();
    EXPECT_TRUE(shown(u"languageBlocked"_s));
    EXPECT_TRUE(harness->find(u"language1"_s)->property("checked").toBool());
    EXPECT_FALSE(harness->find(u"language2"_s)->property("checked").toBool());
    EXPECT_EQ(AppLanguage::current(), AppLanguage::spanish);
    shot(u"welcome-blocked"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
    m.m_isProcessing = false;
}

TEST_F(OnboardingScreensTest, ReturnMovesOnAndTheFooterShowsTheDownload)
{
    auto& m = makeOnboardingModel();
    ASSERT_TRUE(load(noBackend())) << warnings();
    pressReturn();
    EXPECT_EQ(flow().step(), 1);
    EXPECT_TRUE(shown(u"backButton"_s));
    EXPECT_TRUE(shown(u"downloadProgress"_s));
    m.setDownloadProgress(0.42);
    harness->settle();
    EXPECT_EQ(text(u"downloadText"_s), u"Preparando la transcripción · 42%"_s);
    shot(u"about-empty-light"_s);

    // The name field has the focus as the step shows: typing fills it.
    QQuickItem* focused = harness->window()->activeFocusItem();
    EXPECT_EQ(focused ? focused->objectName() : QString(), u"nameField"_s);
    type(u"Ana"_s);
    EXPECT_EQ(m.userName(), u"Ana"_s);

    // Return inside the day-to-day editor makes a new line, not a move.
    QQuickItem* editor = harness->find(u"contextEditor"_s);
    ASSERT_TRUE(editor);
    editor->forceActiveFocus();
    type(u"Hola"_s);
    pressReturn();
    EXPECT_EQ(flow().step(), 1);
    EXPECT_EQ(m.userContext(), u"Hola\n"_s);
    EXPECT_FALSE(shown(u"contextPlaceholder"_s));

    // The footer says why, and the reason stays inside the window.
    const QString reason = u"No hay conexión a internet o no se encuentra el servidor."_s;
    m.failDownload(reason);
    harness->settle();
    EXPECT_TRUE(shown(u"downloadError"_s));
    EXPECT_FALSE(shown(u"downloadProgress"_s));
    EXPECT_TRUE(text(u"downloadErrorText"_s).endsWith(reason)) << text(u"downloadErrorText"_s).toStdString();
    QQuickItem* error = harness->find(u"downloadErrorText"_s);
    ASSERT_TRUE(error);
    EXPECT_LE(error->mapToScene(QPointF(error->width(), 0)).x(), harness->window()->width() + 0.5);
    // It has the window's width to itself, above the page capsules and the
    // buttons, not a column beside them.
    EXPECT_GE(error->width(), 400.0);
    QQuickItem* capsules = harness->find(u"pageCapsules"_s);
    QQuickItem* primary = harness->find(u"primaryButton"_s);
    ASSERT_TRUE(capsules && primary);
    const qreal errorBottom = error->mapToScene(QPointF(0, error->height())).y();
    EXPECT_LE(errorBottom, capsules->mapToScene(QPointF(0, 0)).y());
    EXPECT_LE(errorBottom, primary->mapToScene(QPointF(0, 0)).y());
    shot(u"about-download-error"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(OnboardingScreensTest, AboutWithAChosenRoleInBothLanguages)
{
    // One model for both: a second model would start a second download of
    // the same file while the first still waits.
    auto& m = makeOnboardingModel();
    for (const auto language : {AppLanguage::spanish, AppLanguage::english}) {
        SCOPED_TRACE(int(language));
        harness.reset();
        m.setUserRole(QString());
        AppLanguage::setCurrent(language);
        ASSERT_TRUE(load(noBackend(), language == AppLanguage::english)) << warnings();
        goTo(1);
        EXPECT_TRUE(shown(u"contextPlaceholder"_s));
        const QString sales = language == AppLanguage::spanish ? u"Ventas"_s : u"Sales"_s;
        QQuickItem* chip = harness->find(u"chip:"_s + sales);
        ASSERT_TRUE(chip);
        harness->click(chip);
        harness->settle();
        EXPECT_EQ(m.userRole(), sales);
        EXPECT_TRUE(chip->property("selected").toBool());
        EXPECT_EQ(harness->find(u"roleField"_s)->property("text").toString(), sales);
        m.setUserName(u"Marta"_s);
        shot(language == AppLanguage::spanish ? u"about-role-es-light"_s : u"about-role-en-dark"_s);
        EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
    }
}

TEST_F(OnboardingScreensTest, PermissionsPendingGrantedAndSilent)
{
    // Nothing usable: no microphone, no check yet; skip stands in.
    audio.defaultSource.clear();
    notifications.current.authorization = NotificationAuthorization::denied;
    auto& m = makeOnboardingModel();
    ASSERT_TRUE(load(noBackend())) << warnings();
    goTo(2);
    EXPECT_EQ(text(u"statusLine"_s), u"Pulsa Permitir en los 2 primeros para que Kavu pueda grabar."_s);
    EXPECT_TRUE(shown(u"skipButton"_s));
    EXPECT_FALSE(shown(u"primaryButton"_s));
    EXPECT_TRUE(shown(u"microphoneSettings"_s));
    EXPECT_TRUE(shown(u"systemAudioAllow"_s));
    EXPECT_TRUE(shown(u"calendarAllow"_s));
    EXPECT_EQ(m.launchesAtLogin(), false); // registered only at the end
    pressReturn(); // Return belongs to the primary button, absent here
    EXPECT_EQ(flow().step(), 2);
    shot(u"permissions-pending-light"_s);

    // A silent check: the orange instructions and two buttons.
    feedMonitor(false);
    harness->click(harness->find(u"systemAudioAllow"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(u"silentHint"_s); }, 10000));
    EXPECT_TRUE(shown(u"systemAudioVerify"_s));
    EXPECT_TRUE(shown(u"systemAudioSettings"_s));
    shot(u"permissions-silent-light"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();

    // Everything in place, in the dark.
    harness.reset();
    audio.defaultSource = u"laptop"_s;
    notifications.current.authorization = NotificationAuthorization::authorized;
    calendarSource->authorized = true;
    auto& ready = m;
    ready.calendar().setEnabled(true);
    feedMonitor(true);
    ASSERT_TRUE(QCoro::waitFor(ready.verifySystemAudio()));
    ASSERT_TRUE(load(noBackend(), true)) << warnings();
    goTo(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepModel<PermissionsStep>()->notificationsAllowed(); }, 30000));
    harness->settle();
    EXPECT_EQ(text(u"statusLine"_s), u"Listo: Kavu ya puede grabar tus reuniones."_s);
    EXPECT_TRUE(flow().permissionsReady());
    EXPECT_TRUE(shown(u"primaryButton"_s));
    EXPECT_FALSE(shown(u"skipButton"_s));
    shot(u"permissions-ready-dark"_s);
    pressReturn();
    EXPECT_EQ(flow().step(), 3);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(OnboardingScreensTest, TheAutoRecordSwitchKeepsFollowingTheModelAfterAFlip)
{
    auto& m = makeOnboardingModel();
    m.setAutoRecord(true);
    ASSERT_TRUE(load(noBackend())) << warnings();
    goTo(2);
    QQuickItem* toggle = harness->find(u"autoRecordSwitch"_s);
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->property("checked").toBool());

    // Flipped from the keyboard: the switch sits below the fold.
    const auto flip = [&] {
        toggle->forceActiveFocus();
        QTest::keyClick(harness->window(), Qt::Key_Space);
        harness->settle();
    };
    flip();
    EXPECT_FALSE(m.autoRecord());
    EXPECT_FALSE(toggle->property("checked").toBool());
    // Changed elsewhere (the tray, the settings), the switch shows it.
    for (const bool on : {true, false, true}) {
        m.setAutoRecord(on);
        harness->settle();
        EXPECT_EQ(toggle->property("checked").toBool(), on);
    }
    flip();
    EXPECT_FALSE(m.autoRecord());
    EXPECT_FALSE(toggle->property("checked").toBool());
    shot(u"permissions-auto-record-off-light"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(OnboardingScreensTest, OwnKeyEnteringFailingAndSaved)
{
    ASSERT_TRUE(load(noBackend())) << warnings();
    goTo(3);
    EXPECT_EQ(text(u"primaryButton"_s), u"Continuar sin API key"_s);
    // The header has its symbol, as every other step's.
    QQuickItem* header = harness->find(u"ownKeyHeader"_s);
    ASSERT_TRUE(header);
    QQuickItem* headerIcon = harness->find(u"stepHeaderIcon"_s, header);
    ASSERT_TRUE(headerIcon);
    EXPECT_TRUE(headerIcon->isVisible());
    QQuickItem* field = harness->find(u"keyField"_s);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("echoMode").toInt(), 2); // masked
    EXPECT_EQ(field->property("placeholderText").toString(), u"sk-ant-…"_s);
    shot(u"cloud-key-empty-light"_s);

    cloud.enqueue(401, cloudErrorBody(u"invalid x-api-key"_s));
    field->forceActiveFocus();
    type(u"sk-ant-secret-typed"_s);
    harness->click(harness->find(u"saveAndTest"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(u"keyStatus"_s) == u"La API key no es válida."_s; }, 10000));
    shot(u"cloud-key-refused-light"_s);
    // The typed key never shows in the image: the field is masked.
    EXPECT_NE(field->property("displayText").toString(), u"sk-ant-secret-typed"_s);

    cloud.enqueue(200, cloudReply(u"OK"_s));
    harness->click(harness->find(u"saveAndTest"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(u"savedKeyRow"_s); }, 10000));
    EXPECT_EQ(text(u"keyStatus"_s), u"Conectado."_s);
    EXPECT_EQ(text(u"primaryButton"_s), u"Continuar"_s);
    QmlHarness::useColorScheme(true);
    harness->window()->setColor(QColor(36, 36, 36));
    shot(u"cloud-key-saved-dark"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(OnboardingScreensTest, AccountModeByState)
{
    Account& account = withBackend();
    ASSERT_TRUE(load(account)) << warnings();
    goTo(3);
    EXPECT_TRUE(shown(u"accountFeatures"_s));
    EXPECT_TRUE(shown(u"accountChoice"_s));
    shot(u"cloud-account-signed-out-light"_s);

    ASSERT_EQ(QCoro::waitFor(account.sendEmailCode(u"ana@example.com"_s)), std::nullopt);
    harness->settle();
    EXPECT_FALSE(shown(u"accountFeatures"_s));
    shot(u"cloud-account-code-sent-light"_s);

    backend.handler = [](const FakeBackend::Request&) {
        return FakeBackend::Reply{200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,
                                           "user":{"email":"ana@example.com"}})"};
    };
    ASSERT_EQ(QCoro::waitFor(account.verifyEmailCode(u"123456"_s)), std::nullopt);
    harness->settle();
    EXPECT_FALSE(shown(u"accountChoice"_s));
    EXPECT_EQ(text(u"primaryButton"_s), u"Continuar"_s);
    shot(u"cloud-account-signed-in-light"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(OnboardingScreensTest, ReturnInTheSignInFieldsSendsWhatWasTypedAndStaysOnTheStep)
{
    Account& account = withBackend();
    ASSERT_TRUE(load(account)) << warnings();
    goTo(3);
    // E-mail sign-in is a build option: on here.
    QQuickItem* emailSignIn = harness->find(u"emailSignIn"_s);
    ASSERT_TRUE(emailSignIn && emailSignIn->parentItem());
    QObject* signInState = emailSignIn->parentItem()->property("signInState").value<QObject*>();
    ASSERT_TRUE(signInState);
    signInState->setProperty("emailSignInEnabled", true);
    harness->settle();
    QQuickItem* email = harness->find(u"emailField"_s);
    ASSERT_TRUE(email && email->isVisible());
    email->forceActiveFocus();
    type(u"ana@example.com"_s);
    pressReturn();
    EXPECT_EQ(flow().step(), 3);
    ASSERT_TRUE(backend.waitForRequests(1, 30000));
    EXPECT_EQ(backend.requests.at(0).json().value(u"email"_s).toString(), u"ana@example.com"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(u"codeEntry"_s); }, 30000));
    EXPECT_EQ(flow().step(), 3);
    shot(u"cloud-account-return-code-sent-light"_s);

    backend.handler = [](const FakeBackend::Request&) {
        return FakeBackend::Reply{200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,
                                           "user":{"email":"ana@example.com"}})"};
    };
    QQuickItem* code = harness->find(u"codeField"_s);
    ASSERT_TRUE(code);
    code->forceActiveFocus();
    type(u"123456"_s);
    pressReturn();
    EXPECT_EQ(flow().step(), 3);
    ASSERT_TRUE(backend.waitForRequests(2, 30000));
    EXPECT_EQ(backend.requests.at(1).json().value(u"token"_s).toString(), u"123456"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return account.isSignedIn(); }, 30000));
    harness->settle();
    EXPECT_EQ(flow().step(), 3);
    EXPECT_EQ(text(u"primaryButton"_s), u"Continuar"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(OnboardingScreensTest, DoneSaysWhatFailedAndWhy)
{
    // The download failed and system audio was never checked.
    cloudRoute = true;
    auto& m = makeOnboardingModel();
    ASSERT_TRUE(load(noBackend())) << warnings();
    goTo(4);
    const QString reason = u"No hay conexión a internet o no se encuentra el servidor."_s;
    m.failDownload(reason);
    harness->settle();
    EXPECT_TRUE(shown(u"readinessDownloadError"_s));
    EXPECT_EQ(text(u"downloadErrorSentence"_s), u"No se pudo descargar lo necesario para transcribir. "_s + reason);
    EXPECT_TRUE(shown(u"readinessSystemAudio"_s));
    EXPECT_TRUE(text(u"systemAudioSentence"_s).contains(u"aún no se comprobó"_s)) << text(u"systemAudioSentence"_s).toStdString();
    // With both reasons the step still fits the window: its last button shows without scrolling.
    QQuickItem* last = harness->find(u"finishWithoutTest"_s);
    ASSERT_TRUE(last);
    EXPECT_LE(last->mapToScene(QPointF(0, last->height())).y(), harness->window()->height());
    shot(u"done-download-error-light"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(OnboardingScreensTest, DoneReadyAndNotReady)
{
    // Downloading, no microphone, no check: the test button is off.
    audio.defaultSource.clear();
    cloudRoute = true;
    auto& m = makeOnboardingModel();
    m.setDownloadProgress(0.5);
    ASSERT_TRUE(load(noBackend())) << warnings();
    goTo(4);
    EXPECT_FALSE(shown(u"footer"_s));
    EXPECT_EQ(text(u"doneTitle"_s), u"Tu configuración está guardada"_s);
    EXPECT_TRUE(shown(u"readinessDownload"_s));
    EXPECT_TRUE(text(u"downloadSentence"_s).endsWith(u"(50%)"_s));
    EXPECT_TRUE(shown(u"readinessMicrophone"_s));
    EXPECT_FALSE(harness->find(u"testRecording"_s)->isEnabled());
    // The tray picture shows Kavu's own mark, as the tray does.
    EXPECT_EQ(harness->find(u"trayMark"_s)->property("symbol").toString(), u"kavu.mark"_s);
    shot(u"done-missing-light"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();

    // All ready, named, in English and dark.
    harness.reset();
    audio.defaultSource = u"laptop"_s;
    AppLanguage::setCurrent(AppLanguage::english);
    auto& ready = m;
    ready.setDownloadProgress(std::nullopt);
    placeModel(WhisperModel::largeTurbo);
    feedMonitor(true);
    ASSERT_TRUE(QCoro::waitFor(ready.verifySystemAudio()));
    ready.setUserName(u"Marta"_s);
    ASSERT_TRUE(load(noBackend(), true)) << warnings();
    goTo(4);
    EXPECT_EQ(text(u"doneTitle"_s), u"All set, Marta"_s);
    EXPECT_FALSE(shown(u"readiness"_s));
    EXPECT_TRUE(harness->find(u"testRecording"_s)->isEnabled());
    shot(u"done-ready-en-dark"_s);

    // "Terminar sin probar" ends without opening anything.
    QSignalSpy closed(harness->root(), SIGNAL(closeRequested()));
    QSignalSpy library(harness->root(), SIGNAL(libraryRequested()));
    harness->click(harness->find(u"finishWithoutTest"_s));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(library.size(), 0);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

// Continued without a key: the done step says what the summaries lack and
// opens the settings where it is added; its tray picture's clock runs, and
// without a tray host it says where Kavu lives instead.
TEST_F(OnboardingScreensTest, DoneNamesWhatTheSummariesLackAndWhereKavuLives)
{
    auto& m = makeOnboardingModel();
    placeModel(WhisperModel::largeTurbo);
    feedMonitor(true);
    ASSERT_TRUE(QCoro::waitFor(m.verifySystemAudio()));
    ASSERT_TRUE(load(noBackend())) << warnings();
    goTo(3);
    EXPECT_EQ(text(u"primaryButton"_s), u"Continuar sin API key"_s);
    goTo(4);
    auto* done = stepModel<DoneStep>();
    ASSERT_TRUE(done);
    QString opened;
    done->openSettingsTab = [&](const QString& tab) { opened = tab; };
    done->trayHostPresent = [] { return true; };
    done->refresh();
    harness->settle();
    EXPECT_TRUE(shown(u"readinessSummaries"_s));
    EXPECT_TRUE(text(u"summariesSentence"_s).startsWith(u"Falta una API key para los resúmenes en la nube"_s));
    QQuickItem* last = harness->find(u"finishWithoutTest"_s);
    ASSERT_TRUE(last);
    EXPECT_LE(last->mapToScene(QPointF(0, last->height())).y(), harness->window()->height());
    shot(u"done-no-key-light"_s);
    harness->click(harness->find(u"summarySettings"_s));
    EXPECT_EQ(opened, u"advanced"_s);

    // The tray picture's clock follows the time, not the step's opening.
    EXPECT_TRUE(shown(u"trayPicture"_s));
    QQuickItem* clock = harness->find(u"trayClock"_s);
    ASSERT_TRUE(clock);
    const QDateTime first = clock->property("now").toDateTime();
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock->property("now").toDateTime() > first; }, 30000));

    // No tray host: no tray picture, and the window and the menu named.
    done->trayHostPresent = [] { return false; };
    done->refresh();
    harness->settle();
    EXPECT_FALSE(shown(u"trayPicture"_s));
    EXPECT_TRUE(text(u"homeSentence"_s).contains(u"menú de aplicaciones"_s)) << text(u"homeSentence"_s).toStdString();
    shot(u"done-no-tray-light"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

} // namespace
} // namespace kavu::test
