#include "summaries/LanguageGuard.h"
#include "SettingsFixture.h"

#include "backend/Telemetry.h"
#include "foundation/AppLanguage.h"
#include "models/LocalLLMModel.h"
#include "models/WhisperModel.h"
#include "platform/AutostartLoginItem.h"
#include "records/MeetingStore.h"
#include "ui/settings/AccountActions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>

using namespace kavu;
using namespace kavu::test;

namespace {

class SettingsViewModelTest : public SettingsFixture {};

QStringList tabIDs(const SettingsViewModel& settings)
{
    QStringList ids;
    for (const QVariant& tab : settings.tabs())
        ids << tab.toMap().value(QStringLiteral("id")).toString();
    return ids;
}

QStringList optionTexts(const QVariantList& options)
{
    QStringList texts;
    for (const QVariant& option : options)
        texts << option.toMap().value(QStringLiteral("text")).toString();
    return texts;
}

} // namespace

TEST_F(SettingsViewModelTest, TabsFollowTheBackendAndTheStoredTab)
{
    const struct {
        const char* name;
        bool backend;
        std::optional<QString> stored;
        QString shown;
    } cases[] = {
        {"absent", false, std::nullopt, QStringLiteral("general")},
        {"unknown text", false, QStringLiteral("tabs"), QStringLiteral("general")},
        {"account without a backend", false, QStringLiteral("account"), QStringLiteral("general")},
        {"account with a backend", true, QStringLiteral("account"), QStringLiteral("account")},
        {"recording", false, QStringLiteral("recording"), QStringLiteral("recording")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            settings->setString(QStringLiteral("settingsTab"), *c.stored);
        else
            settings->remove(QStringLiteral("settingsTab"));
        Account& shared = makeAccount(c.backend);
        auto model = makeModel();
        auto view = makeSettings(*model, shared);
        EXPECT_EQ(view->tab(), c.shown);
        EXPECT_EQ(tabIDs(*view), c.backend ? QStringList({"general", "account", "recording", "summaries", "advanced"})
                                           : QStringList({"general", "recording", "summaries", "advanced"}));
        // Opening stores nothing.
        EXPECT_EQ(settings->string(QStringLiteral("settingsTab")), c.stored);
    }

    // A choice is stored at once; the account tab cannot be chosen without
    // a backend.
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    QSignalSpy changed(view.get(), &SettingsViewModel::tabChanged);
    view->setTab(QStringLiteral("recording"));
    EXPECT_EQ(settings->string(QStringLiteral("settingsTab")), std::optional<QString>(QStringLiteral("recording")));
    EXPECT_EQ(changed.count(), 1);
    view->setTab(QStringLiteral("account"));
    EXPECT_EQ(view->tab(), QStringLiteral("recording"));
    EXPECT_EQ(settings->string(QStringLiteral("settingsTab")), std::optional<QString>(QStringLiteral("recording")));
}

TEST_F(SettingsViewModelTest, EachTabHasItsFrame)
{
    using Tab = SettingsViewModel::Tab;
    const std::pair<Tab, QSize> frames[] = {{Tab::general, {560, 560}}, {Tab::account, {560, 520}},
                                            {Tab::recording, {560, 680}}, {Tab::summaries, {560, 640}},
                                            {Tab::advanced, {560, 620}}};
    for (const auto& [tab, size] : frames)
        EXPECT_EQ(SettingsViewModel::frame(tab), size) << SettingsViewModel::rawValue(tab).toStdString();
}

TEST_F(SettingsViewModelTest, AppearingRefreshesTheLoginItemAndStartsTheEngineWatch)
{
    Account& shared = makeAccount(false);
    auto model = makeModel();
    model->setSummaryEngine(SummaryEngine::automatic);
    auto view = makeSettings(*model, shared);
    // A change before the window shows is not watched.
    model->setSummaryEngine(SummaryEngine::claude);
    EXPECT_FALSE(view->apiKeyStatus().has_value());
    model->setSummaryEngine(SummaryEngine::automatic);

    const bool before = model->launchesAtLogin();
    loginItem.current = before ? LoginItem::Status::notRegistered : LoginItem::Status::enabled;
    view->appear();
    EXPECT_EQ(model->launchesAtLogin(), !before);

    EXPECT_FALSE(view->apiKeyStatus().has_value());
    QSignalSpy keyChanges(view.get(), &SettingsViewModel::keyChanged);
    model->setSummaryEngine(SummaryEngine::claude);
    EXPECT_EQ(view->apiKeyStatus(), std::optional<QString>(QStringLiteral("Agrega tu API key para tener resúmenes en la nube.")));
    EXPECT_EQ(keyChanges.count(), 1);
    model->setSummaryEngine(SummaryEngine::local);
    EXPECT_EQ(keyChanges.count(), 1);

    // Closed windows do not watch.
    view->deleteAPIKey();
    view->disappear();
    model->setSummaryEngine(SummaryEngine::claude);
    EXPECT_FALSE(view->apiKeyStatus().has_value());
}

TEST_F(SettingsViewModelTest, EngineChangeHintByTable)
{
    const struct {
        const char* name;
        bool backend;
        bool key;
        SummaryEngine engine;
        bool hint;
    } cases[] = {
        {"cloud without a key", false, false, SummaryEngine::claude, true},
        {"cloud with a key", false, true, SummaryEngine::claude, false},
        {"local without a key", false, false, SummaryEngine::local, false},
        {"cloud with a backend, signed out", true, false, SummaryEngine::claude, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyring.items.clear();
        KeychainStore::resetCacheForTesting();
        if (c.key)
            keyring.items[KeychainStore::apiKeyAccount] = "sk-test";
        Account& shared = makeAccount(c.backend);
        auto model = makeModel();
        model->setSummaryEngine(SummaryEngine::automatic);
        auto view = makeSettings(*model, shared);
        view->appear();
        model->setSummaryEngine(c.engine);
        EXPECT_EQ(view->apiKeyStatus().has_value(), c.hint);
        EXPECT_EQ(model->summaryEngine(), c.engine);
    }
}

TEST_F(SettingsViewModelTest, HasAPIKeyStartsFromTheKeyringOnlyWithoutABackend)
{
    const struct {
        const char* name;
        bool backend;
        QByteArray stored;
        bool hasKey;
    } cases[] = {
        {"no backend, key stored", false, "sk-ant-1", true},
        {"no backend, empty item", false, "", false},
        {"no backend, nothing", false, QByteArray(), false},
        {"backend, key stored", true, "sk-ant-1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyring.items.clear();
        KeychainStore::resetCacheForTesting();
        if (!c.stored.isNull())
            keyring.items[KeychainStore::apiKeyAccount] = c.stored;
        Account& shared = makeAccount(c.backend);
        auto model = makeModel();
        auto view = makeSettings(*model, shared);
        EXPECT_EQ(view->hasAPIKey(), c.hasKey);
    }
}

TEST_F(SettingsViewModelTest, GeneralLanguagesAndTheRelaunchRow)
{
    Account& shared = makeAccount(false);
    auto model = makeModel();
    const AppLanguage::Value saved = AppLanguage::current();
    // The process shows the language the system resolves to.
    AppLanguage::setCurrent(AppLanguage::system);
    const AppLanguage::Value shown = AppLanguage::shown();
    const QString same = shown == AppLanguage::english ? QStringLiteral("en") : QStringLiteral("es");
    const QString other = shown == AppLanguage::english ? QStringLiteral("es") : QStringLiteral("en");
    auto view = makeSettings(*model, shared);
    EXPECT_FALSE(view->showsRelaunchRow());

    const struct {
        QString pick;
        bool row;
    } picks[] = {{same, false}, {other, true}, {QStringLiteral("system"), false}, {other, true}};
    for (const auto& p : picks) {
        view->setLanguage(p.pick);
        EXPECT_EQ(Settings::shared().string(QStringLiteral("appLanguage")), std::optional<QString>(p.pick));
        EXPECT_EQ(view->showsRelaunchRow(), p.row) << p.pick.toStdString();
        // The running interface keeps its language.
        EXPECT_EQ(AppLanguage::shown(), shown);
    }

    // Busy: the text instead of the button, and no relaunch.
    // The model's fields are set here as the model does, and announced as it does.
    EXPECT_FALSE(view->isBusy());
    model->m_isProcessing = true;
    emit model->changed();
    EXPECT_TRUE(view->isBusy());
    view->relaunch();
    EXPECT_TRUE(seams.calls.empty() || seams.calls.back() != QStringLiteral("relaunch"));
    model->m_isProcessing = false;
    model->m_recordingID = QStringLiteral("rec");
    emit model->recordingIDChanged();
    EXPECT_TRUE(view->isBusy());
    model->m_recordingID.reset();
    model->m_isStartingRecording = true;
    emit model->isStartingRecordingChanged();
    EXPECT_TRUE(view->isBusy());
    model->m_isStartingRecording = false;
    emit model->isStartingRecordingChanged();
    view->relaunch();
    EXPECT_EQ(seams.calls.back(), QStringLiteral("relaunch"));
    EXPECT_EQ(Settings::shared().string(QStringLiteral("appLanguage")), std::optional<QString>(other));

    // Meeting language: "Inglés" is "en".
    const QVariantList meeting = view->meetingLanguageOptions();
    ASSERT_EQ(optionTexts(meeting), QStringList({"Detectar automáticamente", "Español", "Inglés", "Portugués",
                                                 "Francés", "Alemán"}));
    model->setLanguage(meeting[2].toMap().value(QStringLiteral("value")).toString());
    EXPECT_EQ(settings->string(QStringLiteral("language")), std::optional<QString>(QStringLiteral("en")));

    AppLanguage::setCurrent(saved);
}

TEST_F(SettingsViewModelTest, LaunchAtLoginWritesTheRealAutostartEntry)
{
    const QString folder = dir.filePath(QStringLiteral("autostart"));
    AutostartLoginItem item(QStringLiteral("/opt/kavu/kavu"), folder);
    auto env = environment();
    env.loginItem = &item;
    AppModel model(std::move(env));
    Account& shared = makeAccount(false);
    auto view = makeSettings(model, shared);

    view->setLaunchesAtLogin(true);
    EXPECT_TRUE(QFile::exists(item.entryPath()));
    EXPECT_TRUE(model.launchesAtLogin());
    view->setLaunchesAtLogin(false);
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_FALSE(model.launchesAtLogin());
}

TEST_F(SettingsViewModelTest, StatisticsOffEmptiesTheQueueButKeepsRatings)
{
    Telemetry::Options options;
    options.dataFolder = dataFolder;
    options.settings = settings.get();
    options.clock = &clock;
    options.network = &network;
    options.config = Account::Config{backend.url(), QStringLiteral("pk-test")};
    options.environment = QProcessEnvironment();
    Telemetry telemetryQueue(options);
    telemetryQueue.track(QStringLiteral("meeting_recorded"));
    telemetryQueue.error(QStringLiteral("app"), QStringLiteral("falló"));
    telemetryQueue.rate(TelemetryRating{});
    dropTelemetry = [&] { telemetryQueue.dropOptional(); };

    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    EXPECT_TRUE(view->shareStats());
    settings->setString(QStringLiteral("shareUsageStats"), QStringLiteral("sí"));
    EXPECT_TRUE(makeSettings(*model, shared)->shareStats()) << "not a Boolean reads as on";

    view->setShareStats(false);
    EXPECT_EQ(settings->boolValue(QStringLiteral("shareUsageStats")), std::optional<bool>(false));
    EXPECT_FALSE(view->shareStats());
    telemetryQueue.waitForSaves();
    QFile file(telemetryQueue.queueFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject queue = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_TRUE(queue.value(QStringLiteral("events")).toArray().isEmpty());
    EXPECT_TRUE(queue.value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_EQ(queue.value(QStringLiteral("feedback")).toArray().size(), 1);

    view->setShareStats(true);
    EXPECT_EQ(settings->boolValue(QStringLiteral("shareUsageStats")), std::optional<bool>(true));
}

TEST_F(SettingsViewModelTest, HelpRowsAndLinks)
{
    Account& shared = makeAccount(false);
    auto model = makeModel();
    model->setHasCompletedOnboarding(true);
    auto view = makeSettings(*model, shared);
    EXPECT_FALSE(view->hasUpdater());
    updaterPresent = true;
    EXPECT_TRUE(view->hasUpdater());
    view->checkForUpdates();
    EXPECT_EQ(seams.calls.back(), QStringLiteral("checkForUpdates"));
    EXPECT_EQ(view->versionLine(), QStringLiteral("Versión ") + QCoreApplication::applicationVersion());

    view->showWelcome();
    EXPECT_EQ(seams.calls.back(), QStringLiteral("onboarding"));
    EXPECT_TRUE(model->hasCompletedOnboarding());

    const AppLanguage::Value saved = AppLanguage::current();
    for (const auto language : {AppLanguage::spanish, AppLanguage::english}) {
        AppLanguage::setCurrent(language);
        openedUrls.clear();
        view->openTerms();
        view->openPrivacy();
        const QString root = KavuLinks::siteRoot();
        const bool english = language == AppLanguage::english;
        EXPECT_EQ(openedUrls, (std::vector<QUrl>{QUrl(root + (english ? "terms.html" : "es/terminos.html")),
                                                 QUrl(root + (english ? "privacy.html" : "es/privacidad.html"))}));
    }
    AppLanguage::setCurrent(saved);
}

TEST_F(SettingsViewModelTest, RetentionByTable)
{
    settings->setString(AudioRetention::sinceKey(), formatIsoDate(clock.now().addDays(-365)));
    meetingWithAudio(QStringLiteral("old"), 40);
    meetingWithAudio(QStringLiteral("week"), 10);
    Account& shared = makeAccount(false);

    const struct {
        const char* name;
        int pick;
        std::optional<int> losing; // the dialog's count, or stored at once
        const char* title;
        const char* english;
    } cases[] = {
        {"forever", -1, std::nullopt, "", ""},
        {"a year deletes nothing", 365, std::nullopt, "", ""},
        {"30 days deletes one", 30, 1, "Se borrará el audio de 1 reunión ya resumida",
         "The audio of 1 already summarized meeting will be deleted"},
        {"never deletes both", 0, 2, "Se borrará el audio de 2 reuniones ya resumidas",
         "The audio of 2 already summarized meetings will be deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setInteger(QStringLiteral("audioRetentionDays"), 3650);
        auto model = makeModel();
        auto view = makeSettings(*model, shared);
        view->pickRetention(c.pick);
        if (!c.losing) {
            EXPECT_FALSE(view->retentionPending());
            EXPECT_EQ(model->audioRetentionDays(), c.pick);
            continue;
        }
        ASSERT_TRUE(view->retentionPending());
        EXPECT_EQ(view->retentionTitle(), QString::fromUtf8(c.title));
        {
            LanguageGuard english(AppLanguage::english);
            AppLanguage::installTranslator();
            EXPECT_EQ(view->retentionTitle(), QString::fromUtf8(c.english));
        }
        EXPECT_EQ(model->audioRetentionDays(), 3650) << "nothing stored before the confirmation";
        // Cancelled or dismissed: nothing changes, the audio stays.
        view->dismissRetention();
        EXPECT_FALSE(view->retentionPending());
        EXPECT_EQ(model->audioRetentionDays(), 3650);
        EXPECT_TRUE(QFile::exists(meetingFolder(QStringLiteral("old")) + QStringLiteral("/mic.wav")));
    }

    // "Borrar audio": stored, and the audio of the old meeting goes.
    settings->setInteger(QStringLiteral("audioRetentionDays"), 3650);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    view->pickRetention(30);
    ASSERT_TRUE(view->retentionPending());
    // The dialog closing first (its closed signal before its button's) must
    // not lose the choice: the button reads the held period itself.
    view->confirmRetention();
    view->dismissRetention();
    EXPECT_EQ(model->audioRetentionDays(), 30);
    EXPECT_EQ(settings->integer(QStringLiteral("audioRetentionDays")), std::optional<qint64>(30));
    // Both tracks go, one after the other.
    const auto gone = [&](const char* track) {
        return !QFile::exists(meetingFolder(QStringLiteral("old")) + u'/' + QLatin1StringView(track));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone("mic.wav") && gone("system.wav"); }, 30000));
    EXPECT_TRUE(QFile::exists(meetingFolder(QStringLiteral("week")) + QStringLiteral("/mic.wav")));
}

TEST_F(SettingsViewModelTest, CalendarSectionByTable)
{
    const struct {
        const char* name;
        bool enabled;
        bool authorized;
        bool briefs;
        bool notificationsAllowed;
        bool shownOn, permissionRow, briefControls, warning, hint;
    } cases[] = {
        {"off", false, true, true, false, false, false, false, false, true},
        {"on without access", true, false, true, false, false, true, false, false, false},
        {"on, briefs on, notifications off", true, true, true, false, true, false, true, true, false},
        {"on, briefs on, notifications on", true, true, true, true, true, false, true, false, false},
        {"on, briefs off, notifications off", true, true, false, false, true, false, true, false, false},
    };
    Account& shared = makeAccount(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setBool(QStringLiteral("calendarEnabled"), c.enabled);
        settings->setBool(QStringLiteral("briefsEnabled"), c.briefs);
        notifications.current = c.notificationsAllowed
            ? NotificationSettings{NotificationAuthorization::authorized, NotificationAlertSetting::enabled,
                                   NotificationAlertStyle::banner}
            : NotificationSettings{NotificationAuthorization::denied, NotificationAlertSetting::disabled,
                                   NotificationAlertStyle::none};
        auto model = makeModel();
        calendarSource->authorized = c.authorized;
        QCoreApplication::processEvents();
        auto view = makeSettings(*model, shared);
        EXPECT_EQ(view->calendarShownOn(), c.shownOn);
        EXPECT_EQ(view->showsCalendarPermissionRow(), c.permissionRow);
        EXPECT_EQ(view->showsBriefControls(), c.briefControls);
        EXPECT_EQ(view->showsNotificationWarning(), c.warning);
        EXPECT_EQ(view->showsActivationHint(), c.hint);
    }
}

TEST_F(SettingsViewModelTest, RememberedVoicesSwitchAndDialogs)
{
    const QDateTime jan = QDateTime(QDate(2026, 1, 10), QTime(9, 0), QTimeZone::UTC);
    meetingWithAudio(QStringLiteral("m1"), 3);
    voicesFileInMeeting(QStringLiteral("m1"));
    const VoiceProfile ana = profile(QStringLiteral("Ana"), {{QStringLiteral("Zoom"), jan}});
    const VoiceProfile tomas = profile(QStringLiteral("Tomás"), {{QStringLiteral("Meet"), jan}});
    Account& shared = makeAccount(false);

    const struct {
        const char* name;
        QString button; // "" = no dialog expected
        bool enabledAfter;
        bool profilesLeft;
        bool meetingFileLeft;
    } cases[] = {
        {"cancel keeps it on", QStringLiteral("cancel"), true, true, true},
        {"keep the voices", QStringLiteral("keep"), false, true, true},
        {"delete the voices", QStringLiteral("delete"), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeProfiles({ana, tomas});
        voicesFileInMeeting(QStringLiteral("m1"));
        settings->setBool(QStringLiteral("rememberVoices"), true);
        auto model = makeModel();
        auto view = makeSettings(*model, shared);
        ASSERT_TRUE(view->voicesEnabled());
        view->flipVoiceMemory(false);
        ASSERT_TRUE(view->askDeleteVoicesOnDisable());
        EXPECT_TRUE(view->voicesEnabled()) << "nothing changes before an answer";
        if (c.button == QStringLiteral("delete"))
            view->deleteVoicesAndDisable();
        else if (c.button == QStringLiteral("keep"))
            view->disableKeepingVoices();
        view->closeDisableDialog();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isDeletingAllVoices(); }, 30000));
        EXPECT_FALSE(view->askDeleteVoicesOnDisable());
        EXPECT_EQ(view->voicesEnabled(), c.enabledAfter);
        EXPECT_EQ(settings->boolValue(QStringLiteral("rememberVoices")), std::optional<bool>(c.enabledAfter));
        EXPECT_EQ(model->voices().profiles().empty(), !c.profilesLeft);
        EXPECT_EQ(QFile::exists(meetingFolder(QStringLiteral("m1")) + QStringLiteral("/voices.json")), c.meetingFileLeft);
        // On again asks nothing.
        view->flipVoiceMemory(true);
        EXPECT_FALSE(view->askDeleteVoicesOnDisable());
        EXPECT_TRUE(view->voicesEnabled());
    }

    // Without any voice data the switch goes off at once.
    storeProfiles({});
    QFile::remove(meetingFolder(QStringLiteral("m1")) + QStringLiteral("/voices.json"));
    settings->setBool(QStringLiteral("rememberVoices"), true);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    EXPECT_FALSE(view->hasVoiceData());
    view->flipVoiceMemory(false);
    EXPECT_FALSE(view->askDeleteVoicesOnDisable());
    EXPECT_FALSE(view->voicesEnabled());

    // Only meeting voice files left: the delete-all button still shows. The
    // meeting's processing that writes the file saves the meeting too.
    voicesFileInMeeting(QStringLiteral("m1"));
    emit model->store().meetingsChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->deriving(); }, 30000));
    EXPECT_TRUE(view->voices().isEmpty());
    EXPECT_TRUE(view->hasVoiceData());
    view->setAskDeleteAllVoices(true);
    QSignalSpy redrawn(view.get(), &SettingsViewModel::summariesChanged);
    view->deleteAllVoices();
    EXPECT_FALSE(view->askDeleteAllVoices());
    // The meetings' files go in turns of the loop; the page is told when they are gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isDeletingAllVoices(); }, 30000));
    ASSERT_FALSE(redrawn.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->deriving(); }, 30000));
    EXPECT_FALSE(view->hasVoiceData());
}

TEST_F(SettingsViewModelTest, DeletingOnePersonAsksOnlyForThatRow)
{
    const QDateTime jan = QDateTime(QDate(2026, 1, 10), QTime(9, 0), QTimeZone::UTC);
    const VoiceProfile ana = profile(QStringLiteral("Ana"), {{QStringLiteral("Zoom"), jan}});
    const VoiceProfile tomas = profile(QStringLiteral("Tomás"), {{QStringLiteral("Meet"), jan}});
    storeProfiles({ana, tomas});
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    ASSERT_EQ(view->voices().size(), 2);

    view->askDeleteVoice(tomas.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(view->voiceToDeleteID(), tomas.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(view->voiceToDeleteName(), QStringLiteral("Tomás"));
    view->closeVoiceDialog();
    EXPECT_TRUE(view->voiceToDeleteID().isEmpty());
    EXPECT_EQ(model->voices().profiles().size(), 2u);

    view->askDeleteVoice(tomas.id.toString(QUuid::WithoutBraces));
    view->confirmDeleteVoice();
    ASSERT_EQ(model->voices().profiles().size(), 1u);
    EXPECT_EQ(model->voices().profiles()[0].name, QStringLiteral("Ana"));
    model->voices().flush();
    QFile file(dataFolder + QStringLiteral("/voices/voices.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Tom"));
}

TEST_F(SettingsViewModelTest, VoiceSummaryByTable)
{
    const AppLanguage::Value saved = AppLanguage::current();
    AppLanguage::setCurrent(AppLanguage::spanish);
    const QDateTime d1(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::UTC);
    const QDateTime d2(QDate(2026, 3, 9), QTime(12, 0), QTimeZone::UTC);
    const QString mar2 = AppLanguage::locale().toString(d1.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
    const QString mar9 = AppLanguage::locale().toString(d2.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
    const QDateTime updated(QDate(2026, 1, 5), QTime(12, 0), QTimeZone::UTC);
    const QString jan5 = AppLanguage::locale().toString(updated.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
    const struct {
        const char* name;
        std::vector<std::pair<QString, QDateTime>> samples;
        QString expected;
    } cases[] = {
        {"one sample", {{QStringLiteral("Zoom"), d1}}, QStringLiteral("1 muestra · Zoom · última ") + mar2},
        {"three of one application",
         {{QStringLiteral("Zoom"), d1}, {QStringLiteral("Zoom"), d2}, {QStringLiteral("Zoom"), d1}},
         QStringLiteral("3 muestras · Zoom · última ") + mar9},
        {"two applications sorted",
         {{QStringLiteral("Zoom"), d2}, {QStringLiteral("Google Meet"), d1}},
         QStringLiteral("2 muestras · Google Meet, Zoom · última ") + mar9},
        {"no samples", {}, QStringLiteral("0 muestras ·  · última ") + jan5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsViewModel::voiceSummary(profile(QStringLiteral("Ana"), c.samples, updated)), c.expected);
    }
    AppLanguage::setCurrent(saved);
}

TEST_F(SettingsViewModelTest, CreditLineReadsOnUnlessStoredOff)
{
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    EXPECT_TRUE(view->creditLine());
    settings->setString(QStringLiteral("creditLine"), QStringLiteral("no"));
    EXPECT_TRUE(view->creditLine());
    view->setCreditLine(false);
    EXPECT_EQ(settings->boolValue(QStringLiteral("creditLine")), std::optional<bool>(false));
    EXPECT_FALSE(view->creditLine());
}

TEST_F(SettingsViewModelTest, AdvancedOptionsAndMarks)
{
    // The download mark needs the model file and the voice-activity file.
    const WhisperModel base(WhisperModel::base);
    QDir().mkpath(QFileInfo(base.fileURL()).path());
    ASSERT_TRUE(QFile(base.fileURL()).open(QIODevice::WriteOnly));
    const auto marked = [](const QVariantList& options) {
        QStringList out;
        for (const QString& text : optionTexts(options))
            if (text.endsWith(QStringLiteral(" ✓")))
                out << text;
        return out;
    };
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    EXPECT_TRUE(marked(view->whisperOptions()).isEmpty());
    QDir().mkpath(QFileInfo(WhisperModel::vadFileURL()).path());
    ASSERT_TRUE(QFile(WhisperModel::vadFileURL()).open(QIODevice::WriteOnly));
    // The tab shows what is on disk when it is opened.
    view->setTab(QStringLiteral("advanced"));
    EXPECT_EQ(marked(view->whisperOptions()), QStringList({base.displayName() + QStringLiteral(" ✓")}));

    // Engines: no operating-system engine on Linux.
    EXPECT_EQ(optionTexts(view->engineOptions()),
              QStringList({"Automático (modelo local)", "Modelo local · Qwen3 4B Instruct (2.5 GB)", "En la nube (recomendado)"}));

    EXPECT_FALSE(view->localModelDownloaded());
    QDir().mkpath(QFileInfo(LocalLLMModel::fileURL()).path());
    ASSERT_TRUE(QFile(LocalLLMModel::fileURL()).open(QIODevice::WriteOnly));
    view->setTab(QStringLiteral("advanced"));
    EXPECT_TRUE(view->localModelDownloaded());

    // Cloud model labels and captions by configuration and session.
    EXPECT_EQ(optionTexts(view->cloudModelOptions())[0],
              QStringLiteral("Automático · estándar en reuniones cortas o de 2 personas, máxima calidad en largas o de 3+"));
    EXPECT_TRUE(view->cloudCaption().isEmpty());
    Account& configured = makeAccount(true);
    auto withBackend = makeSettings(*model, configured);
    EXPECT_EQ(optionTexts(withBackend->cloudModelOptions()),
              QStringList({"Automático · según la reunión", "Máxima calidad", "Estándar · más rápido"}));
    EXPECT_EQ(withBackend->cloudCaption(), QStringLiteral("Inicia sesión en la pestaña Cuenta para tener resúmenes en la nube."));
    signInForTest();
    EXPECT_TRUE(withBackend->cloudCaption().startsWith(QStringLiteral("Tus resúmenes se escriben en la nube con tu cuenta de Kavu.")));

    view->openDataFolder();
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0], QUrl::fromLocalFile(MeetingStore::rootURL()));
}
