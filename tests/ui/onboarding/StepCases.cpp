// The view models of the five steps, on the fakes of the fixture: the
// language choice, the role chips, the permission rows, the own key and the
// account headers, and the done step's readiness.
#include "OnboardingFixture.h"

#include "calendar/IcsCalendarSource.h"
#include "ui/onboarding/AboutStep.h"
#include "ui/onboarding/ClaudeStep.h"
#include "ui/onboarding/DoneStep.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/PermissionsStep.h"
#include "ui/onboarding/WelcomeStep.h"
#include "ui/settings/AccountActions.h"
#include "models/LocalLLMModel.h"
#include "records/ActionItem.h"
#include "records/Speaker.h"
#include "summaries/SummaryWords.h"

#include "audio/AudioTestSupport.h"
#include "summaries/CloudReplies.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace kavu::test {
namespace {

using SystemAudio = PermissionsStep::SystemAudioState;

class OnboardingStepsTest : public OnboardingFixture {};

// --- Welcome ---------------------------------------------------------------

TEST_F(OnboardingStepsTest, LanguageChangeIsRefusedWhileBusy)
{
    auto& m = makeOnboardingModel();
    struct Case {
        const char* busy;
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        {"recording", [&](bool on) { m.m_recordingID = on ? std::optional(u"m1"_s) : std::nullopt; }},
        {"starting", [&](bool on) { m.m_isStartingRecording = on; }},
        {"processing", [&](bool on) { m.m_isProcessing = on; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy);
        c.set(true);
        WelcomeStep step;
        step.setModel(&m);
        int relaunches = 0;
        step.relaunch = [&] { ++relaunches; };
        QSignalSpy selection(&step, &WelcomeStep::languageChanged);
        EXPECT_EQ(step.language(), int(AppLanguage::spanish));
        EXPECT_FALSE(step.languageBlocked());
        step.setLanguage(AppLanguage::english);
        EXPECT_EQ(step.language(), int(AppLanguage::spanish)); // the selection jumps back
        EXPECT_GE(selection.size(), 1);
        EXPECT_TRUE(step.languageBlocked());
        EXPECT_EQ(relaunches, 0);
        EXPECT_EQ(AppLanguage::current(), AppLanguage::spanish); // nothing saved
        c.set(false);
    }
}

TEST_F(OnboardingStepsTest, TheOtherLanguageIsSavedAndRelaunchesTheLanguageInUseDoesNothing)
{
    auto& m = makeOnboardingModel();
    for (const auto inUse : {AppLanguage::spanish, AppLanguage::english}) {
        SCOPED_TRACE(int(inUse));
        AppLanguage::setCurrent(inUse);
        WelcomeStep step;
        step.setModel(&m);
        int relaunches = 0;
        step.relaunch = [&] { ++relaunches; };
        EXPECT_EQ(step.language(), int(inUse));
        step.setLanguage(inUse);
        EXPECT_EQ(relaunches, 0);
        EXPECT_EQ(AppLanguage::current(), inUse);

        const auto other = inUse == AppLanguage::spanish ? AppLanguage::english : AppLanguage::spanish;
        step.setLanguage(other);
        EXPECT_EQ(relaunches, 1);
        EXPECT_EQ(AppLanguage::current(), other);
        EXPECT_EQ(Settings::shared().string(u"appLanguage"_s), AppLanguage::storedValue(other));
        EXPECT_FALSE(step.languageBlocked());
    }
}

TEST_F(OnboardingStepsTest, TheSystemChoiceShowsTheLanguageItResolvesTo)
{
    makeOnboardingModel();
    AppLanguage::setCurrent(AppLanguage::system);
    WelcomeStep step;
    const auto shown = AppLanguage::resolved(AppLanguage::system);
    EXPECT_EQ(step.language(), int(shown));
    EXPECT_NE(step.language(), int(AppLanguage::system));
}

TEST_F(OnboardingStepsTest, ASavedLanguageWaitsForTheNextStart)
{
    auto& m = makeOnboardingModel();
    const Speaker person2 = Speaker::person(2);
    struct Reader {
        const char* what;
        std::function<QString()> read;
    };
    const Reader readers[] = {
        {"minutes headings", [] { return SummaryWords::current().keyPoints; }},
        {"default speaker label", [&] { return person2.defaultLabel(); }},
        {"default to-do owner", [] { return ActionItem::defaultOwner(QString()); }},
        {"date format", [] { return AppLanguage::locale().toString(QDate(2026, 3, 3), QLocale::LongFormat); }},
        {"new meeting title", [&] { return m.store().create(u"Zoom"_s).value().title; }},
        {"welcome step", [] { return QString::number(WelcomeStep::running()); }},
        {"legal links", [] { return KavuLinks::terms().toString(); }},
    };
    const auto readAll = [&] {
        QStringList values;
        for (const Reader& reader : readers)
            values << reader.read();
        return values;
    };

    AppLanguage::setCurrent(AppLanguage::spanish);
    const QStringList spanish = readAll();
    AppLanguage::save(AppLanguage::english);
    ASSERT_EQ(AppLanguage::saved(), AppLanguage::english);
    const QStringList afterSave = readAll();
    // A process started with English stored reads English everywhere.
    AppLanguage::setCurrent(AppLanguage::english);
    const QStringList english = readAll();
    for (size_t i = 0; i < std::size(readers); ++i) {
        SCOPED_TRACE(readers[i].what);
        EXPECT_EQ(afterSave.at(i), spanish.at(i));
        EXPECT_NE(english.at(i), spanish.at(i));
    }
    EXPECT_EQ(AppLanguage::shown(), AppLanguage::english);
    EXPECT_EQ(AppLanguage::preferredLocalizations(), QStringList{u"en"_s});
}

// --- About -----------------------------------------------------------------

TEST_F(OnboardingStepsTest, ChipsAndExampleFollowTheRoleExactly)
{
    auto& m = makeOnboardingModel();
    AboutStep step;
    step.setModel(&m);
    ASSERT_EQ(step.roles().size(), 11u);
    const QString defaultExample =
        u"Lidero un equipo de 6 desarrolladores para un cliente en EE. UU. Tengo 1:1 semanales y negociaciones de contrato."_s;
    const QString salesExample =
        u"Vendo software a empresas medianas. Hago demos, negocio contratos y doy seguimiento a prospectos."_s;
    struct Case {
        QString role;
        QString selected; // empty: none
        QString example;
    };
    const Case cases[] = {
        {u""_s, {}, defaultExample},
        {u"Ventas"_s, u"Ventas"_s, salesExample},
        {u"ventas"_s, {}, defaultExample},
        {u"Ventas "_s, {}, defaultExample},
        {u"Abogada corporativa"_s, {}, defaultExample},
        {u"Fundador/a"_s, u"Fundador/a"_s,
         u"Dirijo una startup de 12 personas. Hablo con inversionistas, clientes y con cada área del equipo."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role.toStdString());
        m.setUserRole(c.role);
        QStringList selected;
        for (const QVariant& chip : step.chips())
            if (chip.toMap().value(u"selected"_s).toBool())
                selected << chip.toMap().value(u"name"_s).toString();
        EXPECT_EQ(selected, c.selected.isEmpty() ? QStringList() : QStringList{c.selected});
        EXPECT_EQ(step.example(), c.example);
    }
}

TEST_F(OnboardingStepsTest, AChipReplacesATypedRoleAndSavesIt)
{
    auto& m = makeOnboardingModel();
    AboutStep step;
    step.setModel(&m);
    m.setUserRole(u"Abogada corporativa"_s);
    QSignalSpy redraw(&step, &AboutStep::roleChanged);
    step.choose(u"Diseño"_s);
    EXPECT_EQ(m.userRole(), u"Diseño"_s);
    EXPECT_EQ(settings->string(u"userRole"_s), std::optional(u"Diseño"_s));
    EXPECT_GE(redraw.size(), 1);
    step.choose(u"Diseño"_s); // the selected chip again changes nothing
    EXPECT_EQ(m.userRole(), u"Diseño"_s);
    EXPECT_TRUE(m.userContext().isEmpty()); // a chip never writes the context
}

TEST_F(OnboardingStepsTest, RolesFollowTheInterfaceLanguage)
{
    auto& m = makeOnboardingModel();
    m.setUserRole(u"Ventas"_s); // saved earlier under its Spanish name
    AppLanguage::setCurrent(AppLanguage::english);
    AboutStep step;
    step.setModel(&m);
    QStringList names;
    for (const AboutStep::Role& role : step.roles())
        names << role.name;
    EXPECT_TRUE(names.contains(u"Sales"_s)) << names.join(u", "_s).toStdString();
    EXPECT_FALSE(names.contains(u"Ventas"_s));
    for (const QVariant& chip : step.chips())
        EXPECT_FALSE(chip.toMap().value(u"selected"_s).toBool());
    EXPECT_EQ(step.example(),
              u"I lead a team of 6 developers for a client in the US. I have weekly 1:1s and contract negotiations."_s);
    step.choose(u"Sales"_s);
    EXPECT_TRUE(step.example().startsWith(u"I sell software"_s)) << step.example().toStdString();
}

// --- Permissions -------------------------------------------------------------

class PermissionsStepTest : public OnboardingStepsTest {
protected:
    PermissionsStep& step()
    {
        if (!vm) {
            vm = std::make_unique<PermissionsStep>();
            vm->setModel(model ? model.get() : &makeOnboardingModel());
            vm->openSoundSettings = [this] {
                ++soundSettings;
                return soundSettingsFound;
            };
        }
        return *vm;
    }
    void checkWithSound(bool heard)
    {
        // The check's capture hears the monitor's feed.
        model->m_recordingID.reset();
        QTimer::singleShot(200, [this, heard] {
            if (auto capture = captureOf(u"speakers.monitor"_s))
                FakeAudioServer::feed(*capture, sine(16000, 1, 4800, 880, heard ? 0.3f : 0.0f));
        });
    }
    bool waitWhileChecking()
    {
        return QTest::qWaitFor([&] { return step().systemAudio() != SystemAudio::checking; }, 10000);
    }
    std::unique_ptr<PermissionsStep> vm;
    int soundSettings = 0;
    bool soundSettingsFound = true;
};

TEST_F(PermissionsStepTest, StatusLineAndReadyByMissingCount)
{
    struct Case {
        bool microphone;
        std::optional<bool> verified;
        int missing;
        const char* status;
    };
    const Case cases[] = {
        {true, true, 0, "Listo: Kavu ya puede grabar tus reuniones."},
        {false, true, 1, "Falta 1 permiso para que Kavu pueda grabar."},
        {true, false, 1, "Falta 1 permiso para que Kavu pueda grabar."},
        {true, std::nullopt, 1, "Falta 1 permiso para que Kavu pueda grabar."},
        {false, std::nullopt, 2, "Pulsa Permitir en los 2 primeros para que Kavu pueda grabar."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.microphone << " " << c.verified.value_or(-1));
        vm.reset();
        model.reset();
        audio.defaultSource = c.microphone ? u"laptop"_s : QString();
        auto& m = makeOnboardingModel();
        if (c.verified) {
            // A passed (or failed) check earlier in this process.
            QTimer::singleShot(200, [this, c] {
                if (auto capture = captureOf(u"speakers.monitor"_s))
                    FakeAudioServer::feed(*capture, sine(16000, 1, 4800, 880, *c.verified ? 0.3f : 0.0f));
            });
            ASSERT_EQ(QCoro::waitFor(m.verifySystemAudio()), *c.verified);
        }
        const size_t capturesBefore = audio.captures.size();
        step().appear();
        EXPECT_EQ(step().microphone(), c.microphone);
        // A passed check shows "Listo" without a new one; a failed one
        // leaves "Permitir", not the silent instructions.
        EXPECT_EQ(step().systemAudio(), c.verified == std::optional(true) ? SystemAudio::granted : SystemAudio::unknown);
        EXPECT_EQ(audio.captures.size(), capturesBefore);
        EXPECT_EQ(step().missingCount(), c.missing);
        EXPECT_EQ(step().ready(), c.missing == 0);
        EXPECT_EQ(step().statusText(), QString::fromUtf8(c.status));
    }
}

TEST_F(PermissionsStepTest, AMonitorIsNoMicrophone)
{
    audio.defaultSource = u"speakers.monitor"_s;
    step().appear();
    EXPECT_FALSE(step().microphone());
    audio.defaultSource = u"laptop"_s;
    step().activated(); // coming back reads the sound server again
    EXPECT_TRUE(step().microphone());
}

TEST_F(PermissionsStepTest, TheMicrophoneRowFollowsTheSoundServer)
{
    audio.defaultSource.clear();
    step().appear();
    ASSERT_FALSE(step().microphone());
    QSignalSpy redraws(&step(), &PermissionsStep::stateChanged);
    struct Change {
        const char* what;
        QString defaultSource;
        AudioServerEvent event;
        bool microphone;
    };
    const Change changes[] = {
        {"plugged in", u"laptop"_s, AudioServerEvent::sourcesChanged, true},
        {"removed", QString(), AudioServerEvent::sourcesChanged, false},
        {"chosen as the default", u"laptop"_s, AudioServerEvent::defaultsChanged, true},
        {"a monitor chosen", u"speakers.monitor"_s, AudioServerEvent::defaultsChanged, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        {
            std::lock_guard lock(audio.mutex);
            audio.defaultSource = change.defaultSource;
        }
        const qsizetype before = redraws.size();
        audio.send(change.event);
        EXPECT_TRUE(QTest::qWaitFor([&] { return step().microphone() == change.microphone; }, 30000));
        EXPECT_GT(redraws.size(), before);
    }
}

TEST_F(PermissionsStepTest, SystemAudioCheckHeardSilentAndRepeatedOnActivation)
{
    auto& m = makeOnboardingModel();
    step().appear();
    QSignalSpy ready(&step(), &PermissionsStep::readyChanged);
    ASSERT_EQ(step().systemAudio(), SystemAudio::unknown);

    checkWithSound(false);
    step().verify();
    EXPECT_EQ(step().systemAudio(), SystemAudio::checking);
    step().verify(); // no second check while one runs
    ASSERT_TRUE(waitWhileChecking());
    EXPECT_EQ(step().systemAudio(), SystemAudio::silent);
    EXPECT_EQ(m.systemAudioVerified(), std::optional(false));
    EXPECT_FALSE(step().ready());

    // Coming back to Kavu repeats the check by itself.
    checkWithSound(true);
    step().activated();
    EXPECT_EQ(step().systemAudio(), SystemAudio::checking);
    ASSERT_TRUE(waitWhileChecking());
    EXPECT_EQ(step().systemAudio(), SystemAudio::granted);
    EXPECT_TRUE(step().ready());
    EXPECT_GE(ready.size(), 1);

    // A granted row is not checked again on activation.
    const size_t captures = audio.captures.size();
    step().activated();
    EXPECT_EQ(step().systemAudio(), SystemAudio::granted);
    EXPECT_EQ(audio.captures.size(), captures);
}

TEST_F(PermissionsStepTest, ACheckDuringARecordingPassesWithoutTesting)
{
    auto& m = makeOnboardingModel();
    ASSERT_TRUE(QCoro::waitFor(m.startRecording(u"Grabación manual"_s, false)));
    const size_t captures = audio.captures.size();
    step().appear();
    step().verify();
    ASSERT_TRUE(waitWhileChecking());
    EXPECT_EQ(step().systemAudio(), SystemAudio::granted);
    EXPECT_EQ(audio.captures.size(), captures);
    m.stopRecording();
}

TEST_F(PermissionsStepTest, NotificationRowByStatus)
{
    struct Case {
        NotificationAuthorization status;
        bool allowed;
    };
    const Case cases[] = {{NotificationAuthorization::authorized, true},
                          {NotificationAuthorization::provisional, true},
                          {NotificationAuthorization::denied, false},
                          {NotificationAuthorization::ephemeral, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        vm.reset();
        notifications.current.authorization = c.status;
        step().appear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return step().notifications() == int(c.status); }, 30000));
        EXPECT_EQ(step().notificationsAllowed(), c.allowed);
    }
    // Asking reads the status again; "Abrir Configuración" opens the desktop's.
    vm.reset();
    notifications.current.authorization = NotificationAuthorization::notDetermined;
    step().appear();
    step().requestNotifications();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step().notificationsAllowed(); }, 30000));
    EXPECT_EQ(notifications.authorizationRequests, 1);
    step().openSettings(u"notifications"_s);
    EXPECT_EQ(notifications.settingsOpened, 1);
}

TEST_F(PermissionsStepTest, LoginItemWaitsForTheEndAndIsNeverRegisteredAgainAfterTheUserRemovedIt)
{
    // Seeing the permissions is no consent to start at login.
    step().appear();
    EXPECT_EQ(loginItem.status(), LoginItem::Status::notRegistered);
    EXPECT_FALSE(model->launchesAtLogin());
    const auto reachTheEnd = [&] {
        OnboardingView flow;
        flow.setModel(model.get());
        for (int i = 0; i < 4; ++i)
            flow.move(1);
        ASSERT_EQ(flow.step(), OnboardingView::done);
    };
    reachTheEnd();
    EXPECT_EQ(loginItem.status(), LoginItem::Status::enabled);
    EXPECT_TRUE(model->launchesAtLogin());
    ASSERT_TRUE(loginItem.unregisterItem());
    vm.reset();
    step().appear();
    reachTheEnd(); // a run from the settings
    EXPECT_EQ(loginItem.status(), LoginItem::Status::notRegistered);
    EXPECT_FALSE(model->launchesAtLogin());
}

TEST_F(PermissionsStepTest, SoundSettingsForMicrophoneAndSystemAudioCalendarOpensKavusOwn)
{
    QSignalSpy calendar(&step(), &PermissionsStep::calendarSettingsRequested);
    step().openSettings(u"microphone"_s);
    step().openSettings(u"systemAudio"_s);
    EXPECT_EQ(soundSettings, 2);
    step().openSettings(u"calendar"_s);
    EXPECT_EQ(calendar.size(), 1);
    EXPECT_EQ(soundSettings, 2);
    EXPECT_TRUE(step().soundSettingsHelp().isEmpty());

    // No sound-settings program on this desktop: the step says so and what
    // to check, until a later press finds one.
    soundSettingsFound = false;
    step().openSettings(u"microphone"_s);
    EXPECT_TRUE(step().soundSettingsHelp().contains(u"No encontramos los ajustes de sonido"_s))
        << step().soundSettingsHelp().toStdString();
    soundSettingsFound = true;
    step().openSettings(u"systemAudio"_s);
    EXPECT_TRUE(step().soundSettingsHelp().isEmpty());
}

TEST_F(PermissionsStepTest, NotificationSettingsThatCannotBeOpenedSayWhatToCheck)
{
    // No notification settings program here: the step says what to check,
    // until a later press opens one.
    notifications.settingsOpen = false;
    step().openSettings(u"notifications"_s);
    EXPECT_EQ(step().notificationSettingsHelp(), Notifications::noSettingsText());
    EXPECT_FALSE(step().notificationSettingsHelp().isEmpty());
    notifications.settingsOpen = true;
    step().openSettings(u"notifications"_s);
    EXPECT_TRUE(step().notificationSettingsHelp().isEmpty());
}

// --- Cloud summaries ---------------------------------------------------------

class ClaudeStepTest : public OnboardingStepsTest {
protected:
    ClaudeStep& step(Account& account)
    {
        vm = std::make_unique<ClaudeStep>();
        vm->setModel(model ? model.get() : &makeOnboardingModel());
        vm->setAccount(&account);
        return *vm;
    }
    bool waitForTest() { return QTest::qWaitFor([&] { return !vm->isTesting(); }, 10000); }
    QJsonObject sentRequest(qsizetype index) const { return QJsonDocument::fromJson(cloud.requests()[index].body).object(); }
    std::unique_ptr<ClaudeStep> vm;
};

TEST_F(ClaudeStepTest, AKeyWithBlanksAroundItIsTestedAndSavedTrimmed)
{
    auto& s = step(noBackend());
    ASSERT_TRUE(s.ownKeyMode());
    EXPECT_FALSE(s.connected());
    cloud.enqueue(200, cloudReply(u"OK"_s));
    s.setApiKey(u"  sk-ant-good\n"_s);
    s.saveAndTest();
    EXPECT_TRUE(s.isTesting());
    EXPECT_TRUE(s.status().isEmpty());
    ASSERT_TRUE(waitForTest());
    ASSERT_EQ(cloud.requests().size(), 1);
    EXPECT_EQ(cloud.requests()[0].headers.value("x-api-key"), QByteArray("sk-ant-good"));
    const QJsonObject body = sentRequest(0);
    EXPECT_EQ(body[u"system"_s].toString(), u"Responde solo con OK."_s);
    EXPECT_EQ(body[u"max_tokens"_s].toInt(), 1024);
    EXPECT_EQ(keyring.items[KeychainStore::apiKeyAccount], QByteArray("sk-ant-good"));
    EXPECT_TRUE(s.connected());
    EXPECT_TRUE(s.apiKey().isEmpty());
    EXPECT_EQ(s.status(), u"Conectado."_s);
    // The key goes to the keyring only, never to the settings file.
    QFile file(settings->path());
    const QByteArray stored = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains("sk-ant-good"));
}

TEST_F(ClaudeStepTest, KeyFailuresLeaveNothingSaved)
{
    struct Case {
        QString key;
        std::optional<int> httpStatus; // none: no request is made
        std::vector<int> keyringStatuses;
        QString status;
    };
    const Case cases[] = {
        {u""_s, std::nullopt, {}, u"Pega tu API key primero."_s},
        {u"  \n\t "_s, std::nullopt, {}, u"Pega tu API key primero."_s},
        {u"sk-ant-bad"_s, 401, {}, u"La API key no es válida."_s},
        {u"sk-ant-good"_s, 200, {-128}, u"No se pudo guardar en el anillo de claves (-128)."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        keyring.items.clear();
        keyring.storeStatuses = c.keyringStatuses;
        KeychainStore::resetCacheForTesting();
        const qsizetype requestsBefore = cloud.requests().size();
        auto& s = step(noBackend());
        if (c.httpStatus)
            cloud.enqueue(*c.httpStatus, *c.httpStatus == 200 ? cloudReply(u"OK"_s)
                                                               : cloudErrorBody(u"invalid x-api-key"_s));
        s.setApiKey(c.key);
        s.saveAndTest();
        ASSERT_TRUE(waitForTest());
        EXPECT_EQ(cloud.requests().size() - requestsBefore, c.httpStatus ? 1 : 0);
        EXPECT_EQ(s.status(), c.status);
        EXPECT_FALSE(s.connected());
        EXPECT_EQ(keyring.items.count(KeychainStore::apiKeyAccount), 0u);
        // The typed key stays for correction.
        EXPECT_EQ(s.apiKey(), c.key);
    }
}

TEST_F(ClaudeStepTest, AStoredKeyStartsSavedAndAnotherKeyKeepsItUntilOnePasses)
{
    keyring.items[KeychainStore::apiKeyAccount] = "sk-ant-old";
    auto& s = step(noBackend());
    EXPECT_TRUE(s.connected());
    s.useAnotherKey();
    EXPECT_FALSE(s.connected());
    EXPECT_TRUE(s.apiKey().isEmpty());
    EXPECT_TRUE(s.status().isEmpty());
    EXPECT_EQ(keyring.items[KeychainStore::apiKeyAccount], QByteArray("sk-ant-old"));
    cloud.enqueue(401, cloudErrorBody(u"invalid x-api-key"_s));
    s.setApiKey(u"sk-ant-wrong"_s);
    s.saveAndTest();
    ASSERT_TRUE(waitForTest());
    EXPECT_EQ(keyring.items[KeychainStore::apiKeyAccount], QByteArray("sk-ant-old"));

    // With a backend a stored key does not count.
    auto& withAccount = step(withBackend());
    EXPECT_FALSE(withAccount.ownKeyMode());
    EXPECT_FALSE(withAccount.connected());
}

TEST_F(ClaudeStepTest, AccountHeadersByState)
{
    Account& account = withBackend();
    auto& s = step(account);
    QSignalSpy redraw(&s, &ClaudeStep::accountStateChanged);
    EXPECT_EQ(s.header()[u"title"_s], u"Crea tu cuenta gratis"_s);
    EXPECT_EQ(s.header()[u"icon"_s], u"person.crop.circle.badge.plus"_s);
    EXPECT_TRUE(s.showsFeatures());

    ASSERT_EQ(QCoro::waitFor(account.sendEmailCode(u"ana@example.com"_s)), std::nullopt);
    EXPECT_GE(redraw.size(), 1);
    EXPECT_EQ(s.header()[u"title"_s], u"Revisa tu correo"_s);
    EXPECT_EQ(s.header()[u"subtitle"_s], u"Escribe el código de 6 dígitos que te mandamos."_s);
    EXPECT_FALSE(s.showsFeatures());

    backend.handler = [](const FakeBackend::Request&) {
        return FakeBackend::Reply{200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,
                                           "user":{"email":"ana@example.com"}})"};
    };
    ASSERT_EQ(QCoro::waitFor(account.verifyEmailCode(u"123456"_s)), std::nullopt);
    EXPECT_TRUE(s.signedIn());
    EXPECT_EQ(s.header()[u"title"_s], u"Tu cuenta está lista"_s);
    EXPECT_EQ(s.header()[u"icon"_s], u"checkmark.seal"_s);
    EXPECT_FALSE(s.showsFeatures());
}

TEST_F(ClaudeStepTest, AppearingStartsTheModelPreparation)
{
    auto& s = step(noBackend());
    EXPECT_FALSE(model->isPreparingModel());
    s.appear();
    EXPECT_TRUE(model->isPreparingModel());
}

// --- Done --------------------------------------------------------------------

class DoneStepTest : public OnboardingStepsTest {
protected:
    DoneStepTest() { cloudRoute = true; }
    DoneStep& step()
    {
        vm = std::make_unique<DoneStep>();
        vm->setModel(model ? model.get() : &makeOnboardingModel());
        return *vm;
    }
    void verified(bool heard)
    {
        QTimer::singleShot(200, [this, heard] {
            if (auto capture = captureOf(u"speakers.monitor"_s))
                FakeAudioServer::feed(*capture, sine(16000, 1, 4800, 880, heard ? 0.3f : 0.0f));
        });
        ASSERT_EQ(QCoro::waitFor(model->verifySystemAudio()), heard);
    }
    std::unique_ptr<DoneStep> vm;
};

TEST_F(DoneStepTest, TitleAndReadinessByState)
{
    struct Case {
        const char* name;
        bool downloaded;
        bool microphone;
        bool audioVerified;
        std::optional<QString> error;
        QString userName;
        QString title;
        QStringList rows;
    };
    const Case cases[] = {
        {"all ready", true, true, true, {}, u""_s, u"Todo listo"_s, {}},
        {"all ready, named", true, true, true, {}, u"Ana"_s, u"Todo listo, Ana"_s, {}},
        {"downloading", false, true, true, {}, u"Ana"_s, u"Tu configuración está guardada"_s, {u"download"_s}},
        {"no check yet", true, true, false, {}, u""_s, u"Casi listo"_s, {u"systemAudio"_s}},
        {"no microphone", true, false, true, {}, u""_s, u"Casi listo"_s, {u"microphone"_s}},
        {"error, file on disk", true, true, true, u"HTTP 500"_s, u""_s, u"Casi listo"_s, {u"downloadError"_s}},
        {"everything missing", false, false, false, u"HTTP 500"_s, u""_s, u"Tu configuración está guardada"_s,
         {u"systemAudio"_s, u"microphone"_s, u"downloadError"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm.reset();
        model.reset();
        removeModels();
        audio.defaultSource = c.microphone ? u"laptop"_s : QString();
        auto& m = makeOnboardingModel();
        if (c.downloaded)
            placeModel(WhisperModel::largeTurbo);
        if (c.audioVerified)
            verified(true);
        if (c.error)
            m.failDownload(*c.error);
        m.setUserName(c.userName);
        auto& s = step();
        EXPECT_EQ(s.title(), c.title);
        EXPECT_EQ(s.readiness(), c.rows);
        EXPECT_EQ(s.microphone(), c.microphone); // the test button's state
    }
}

TEST_F(DoneStepTest, DownloadSentenceAndRedrawsAsTheModelChanges)
{
    auto& m = makeOnboardingModel();
    auto& s = step();
    EXPECT_EQ(s.downloadSentence(),
              u"Preparando la transcripción en tu computadora. Puedes probar cuando termine. (0%)"_s);
    QSignalSpy redraw(&s, &DoneStep::changed);
    m.setDownloadProgress(0.5);
    EXPECT_GE(redraw.size(), 1);
    EXPECT_TRUE(s.downloadSentence().endsWith(u" (50%)"_s));
    m.setDownloadProgress(0.999);
    EXPECT_TRUE(s.downloadSentence().endsWith(u" (99%)"_s));

    // "Verificar" runs the check; the row goes once the model reports it.
    ASSERT_TRUE(s.readiness().contains(u"systemAudio"_s));
    QTimer::singleShot(200, [this] {
        if (auto capture = captureOf(u"speakers.monitor"_s))
            FakeAudioServer::feed(*capture, sine(16000, 1, 4800, 880, 0.3f));
    });
    s.verify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.systemAudioVerified().has_value(); }, 10000));
    EXPECT_FALSE(s.readiness().contains(u"systemAudio"_s));

    // "Reintentar" prepares the model again.
    m.failDownload(u"HTTP 500"_s);
    ASSERT_TRUE(s.readiness().contains(u"downloadError"_s));
    s.retryDownload();
    EXPECT_TRUE(m.isPreparingModel());
    EXPECT_FALSE(s.readiness().contains(u"downloadError"_s));
    EXPECT_TRUE(s.readiness().contains(u"download"_s));
}

TEST_F(DoneStepTest, EachWarningSaysWhyInTheInterfaceLanguage)
{
    struct Case {
        AppLanguage::Value language;
        std::optional<bool> heard; // the system-audio check: none yet, silent
        QString systemAudio;       // how the sentence starts
        QString download;          // the sentence before the reason
    };
    const Case cases[] = {
        {AppLanguage::spanish, std::nullopt, u"Falta el audio del sistema: aún no se comprobó"_s,
         u"No se pudo descargar lo necesario para transcribir. "_s},
        {AppLanguage::spanish, false, u"Falta el audio del sistema: Kavu no oyó el sonido de prueba"_s,
         u"No se pudo descargar lo necesario para transcribir. "_s},
        {AppLanguage::english, false, u"System audio is missing: Kavu didn't hear the test sound"_s,
         u"Couldn't download what transcription needs. "_s},
    };
    const QString reason = u"No hay conexión a internet o no se encuentra el servidor."_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemAudio.toStdString());
        vm.reset();
        model.reset();
        AppLanguage::setCurrent(c.language);
        auto& m = makeOnboardingModel();
        if (c.heard)
            verified(*c.heard);
        m.failDownload(reason);
        auto& s = step();
        ASSERT_TRUE(s.readiness().contains(u"systemAudio"_s));
        ASSERT_TRUE(s.readiness().contains(u"downloadError"_s));
        EXPECT_TRUE(s.systemAudioSentence().startsWith(c.systemAudio)) << s.systemAudioSentence().toStdString();
        EXPECT_EQ(s.downloadErrorSentence(), c.download + reason);
    }
}

// "Continuar sin cuenta" leaves the cloud engine without a key: the step
// says so and where to add one, unless the local model is already there.
TEST_F(DoneStepTest, SummariesWithoutAKeyOrTheLocalModelAreNamedWithTheWayToFixThem)
{
    struct Case {
        const char* name;
        bool route;
        SummaryEngine engine;
        bool localModel;
        bool row;
    };
    const Case cases[] = {
        {"cloud, no key", false, SummaryEngine::claude, false, true},
        {"cloud, key saved", true, SummaryEngine::claude, false, false},
        {"cloud, no key, local model there", false, SummaryEngine::claude, true, false},
        {"local chosen", false, SummaryEngine::local, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm.reset();
        model.reset();
        QFile::remove(LocalLLMModel::fileURL());
        cloudRoute = c.route;
        auto& m = makeOnboardingModel();
        m.setSummaryEngine(c.engine);
        if (c.localModel) {
            QDir().mkpath(QFileInfo(LocalLLMModel::fileURL()).absolutePath());
            QFile file(LocalLLMModel::fileURL());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        auto& s = step();
        QString opened;
        s.openSettingsTab = [&](const QString& tab) { opened = tab; };
        EXPECT_EQ(s.readiness().contains(u"summaries"_s), c.row);
        if (!c.row) {
            EXPECT_TRUE(s.summariesSentence().isEmpty());
            continue;
        }
        EXPECT_TRUE(s.summariesSentence().startsWith(u"Falta una API key para los resúmenes en la nube: agrégala en Ajustes › Avanzado."_s))
            << s.summariesSentence().toStdString();
        s.openSummarySettings();
        EXPECT_EQ(opened, u"advanced"_s);
        // Choosing the local engine takes the row away at once.
        m.setSummaryEngine(SummaryEngine::local);
        EXPECT_FALSE(s.readiness().contains(u"summaries"_s));
    }
    QFile::remove(LocalLLMModel::fileURL());
}

// Where Kavu lives: the tray where the shell sees a host showing its item,
// else its window and the application menu, with no tray picture; a host
// that comes or goes while the step is shown changes the sentence.
TEST_F(DoneStepTest, HomeSentenceFollowsTheShellsTrayHost)
{
    bool tray = true;
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart);
        vm.reset();
        model.reset();
        tray = atStart;
        auto env = environment();
        env.trayHost = [&tray] { return tray; };
        model = std::make_unique<OnboardingTestModel>(std::move(env));
        vm = std::make_unique<DoneStep>();
        vm->setModel(model.get());
        for (const bool now : {atStart, !atStart, atStart}) {
            tray = now;
            emit model->trayHostChanged();
            EXPECT_EQ(vm->trayHost(), now);
            EXPECT_EQ(vm->homeSentence().contains(u"vive en la bandeja"_s), now) << vm->homeSentence().toStdString();
            EXPECT_EQ(vm->homeSentence().contains(u"menú de aplicaciones"_s), !now);
        }
    }
}

TEST_F(DoneStepTest, ChoiceLinesByState)
{
    struct Case {
        bool autoRecord;
        bool calendarOn;
        bool calendarAuthorized;
        bool loginItem;
        std::vector<bool> on;
    };
    const Case cases[] = {
        {true, true, true, true, {true, true, true}},
        {false, true, false, false, {false, false, false}}, // calendar use on, access refused
        {true, false, true, true, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoRecord << c.calendarOn << c.calendarAuthorized << c.loginItem);
        vm.reset();
        model.reset();
        loginItem.current = c.loginItem ? LoginItem::Status::enabled : LoginItem::Status::notRegistered;
        auto& m = makeOnboardingModel();
        m.setAutoRecord(c.autoRecord);
        calendarSource->authorized = c.calendarAuthorized;
        m.calendar().setEnabled(c.calendarOn);
        auto& s = step();
        const QVariantList lines = s.choiceLines();
        ASSERT_EQ(lines.size(), 3);
        const QStringList titles{u"Grabación automática"_s, u"Calendario"_s, u"Abrir Kavu al iniciar sesión"_s};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(lines[i].toMap()[u"title"_s].toString(), titles[i]);
            EXPECT_EQ(lines[i].toMap()[u"on"_s].toBool(), c.on[size_t(i)]) << i;
        }
    }
}

} // namespace
} // namespace kavu::test
