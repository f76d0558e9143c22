// The onboarding flow's view model: moving between steps, the end of the
// onboarding, the primary title, the skip button and the download status.
#include "OnboardingFixture.h"

#include "shell/StartupChecks.h"
#include "ui/onboarding/OnboardingView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace kavu::test {
namespace {

class OnboardingFlowTest : public OnboardingFixture {
protected:
    OnboardingView& flow()
    {
        if (!view) {
            view = std::make_unique<OnboardingView>();
            view->setModel(model ? model.get() : &makeOnboardingModel());
            view->setAccount(account ? account : &noBackend());
        }
        return *view;
    }
    void goTo(int step)
    {
        while (flow().step() < step)
            flow().move(1);
    }
    QString downloadKind() { return flow().downloadStatus().value(QStringLiteral("kind")).toString(); }
    QString downloadText() { return flow().downloadStatus().value(QStringLiteral("text")).toString(); }

    Account* account = nullptr;
    std::unique_ptr<OnboardingView> view;
};

TEST_F(OnboardingFlowTest, MovesOneStepAtATimeAndStopsAtBothEnds)
{
    struct Case {
        int from;
        int delta;
        int to;
    };
    const Case cases[] = {
        {0, -1, 0}, {0, 1, 1}, {1, -1, 0}, {1, 1, 2}, {2, -1, 1}, {2, 1, 3}, {3, -1, 2}, {3, 1, 4}, {4, 1, 4},
        {0, 5, 0},  {1, -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " + " << c.delta);
        view.reset();
        goTo(c.from);
        ASSERT_EQ(flow().step(), c.from);
        flow().move(c.delta);
        EXPECT_EQ(flow().step(), c.to);
    }
}

TEST_F(OnboardingFlowTest, TheFooterFollowsTheStep)
{
    struct Case {
        int step;
        bool footer;
        bool back;
        const char* title;
    };
    const Case cases[] = {
        {0, true, false, "Empezar"},  {1, true, true, "Continuar"},
        {2, true, true, "Continuar"}, {3, true, true, "Continuar sin API key"},
        {4, false, true, "Continuar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        goTo(c.step);
        EXPECT_EQ(flow().showsFooter(), c.footer);
        EXPECT_EQ(flow().showsBack(), c.back);
        EXPECT_EQ(flow().primaryTitle(), QString::fromUtf8(c.title));
    }
}

TEST_F(OnboardingFlowTest, SkipStandsInForThePrimaryButtonOnlyOnPermissionsWhenNotReady)
{
    flow().setPermissionsReady(false);
    for (int step = 0; step <= 3; ++step) {
        SCOPED_TRACE(step);
        goTo(step);
        EXPECT_EQ(flow().showsSkip(), step == 2);
    }
    view.reset();
    goTo(2);
    EXPECT_FALSE(flow().showsSkip()); // ready until the step writes otherwise
    QSignalSpy footer(&flow(), &OnboardingView::footerChanged);
    flow().setPermissionsReady(false);
    EXPECT_TRUE(flow().showsSkip());
    EXPECT_EQ(footer.size(), 1);
    flow().move(1); // skipping moves exactly like the primary button
    EXPECT_EQ(flow().step(), 3);
}

TEST_F(OnboardingFlowTest, CloudStepTitleFollowsSessionAndSavedKey)
{
    // Without a backend only a saved key counts, and no account is offered.
    goTo(3);
    EXPECT_EQ(flow().primaryTitle(), u"Continuar sin API key"_s);
    // Redraws (download progress, many a second) do not read the keyring again.
    const int lookups = keyring.lookups;
    for (int i = 0; i < 20; ++i) {
        KeychainStore::resetCacheForTesting();
        EXPECT_EQ(flow().primaryTitle(), u"Continuar sin API key"_s);
    }
    EXPECT_EQ(keyring.lookups, lookups);
    // A change of the key is read once.
    keyring.items[KeychainStore::apiKeyAccount] = "sk-ant-saved";
    KeychainStore::resetCacheForTesting();
    flow().refresh();
    EXPECT_EQ(flow().primaryTitle(), u"Continuar"_s);
    EXPECT_EQ(flow().primaryTitle(), u"Continuar"_s);
    EXPECT_EQ(keyring.lookups, lookups + 1);

    // With one, the saved key is not used and only a session counts; a
    // sign-in that ends on the step turns the title at once.
    view.reset();
    account = &withBackend();
    goTo(3);
    EXPECT_EQ(flow().primaryTitle(), u"Continuar sin cuenta"_s);
    backend.handler = [](const FakeBackend::Request&) {
        return FakeBackend::Reply{200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,
                                           "user":{"email":"ana@example.com"}})"};
    };
    QSignalSpy footer(&flow(), &OnboardingView::footerChanged);
    ASSERT_EQ(QCoro::waitFor(account->sendEmailCode(u"ana@example.com"_s)), std::nullopt);
    ASSERT_EQ(QCoro::waitFor(account->verifyEmailCode(u"123456"_s)), std::nullopt);
    ASSERT_TRUE(account->isSignedIn());
    EXPECT_GE(footer.size(), 1);
    EXPECT_EQ(flow().primaryTitle(), u"Continuar"_s);
}

TEST_F(OnboardingFlowTest, ReachingTheEndTheFirstTimeCompletesAndReportsOnce)
{
    struct Case {
        bool autoRecord;
        bool calendarOn;
        bool calendarAuthorized;
        bool signedIn;
        const char* expectedCalendar;
    };
    const Case cases[] = {
        {true, true, true, false, "true"},
        {false, true, false, true, "false"}, // calendar use on without access counts as off
        {true, false, true, false, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoRecord << c.calendarOn << c.calendarAuthorized << c.signedIn);
        view.reset();
        model.reset();
        settings->remove(u"hasCompletedOnboarding"_s);
        telemetry.events.clear();
        auto& m = makeOnboardingModel();
        account = c.signedIn ? &withBackend(true) : &noBackend();
        ASSERT_EQ(account->isSignedIn(), c.signedIn);
        m.setSummaryEngine(SummaryEngine::automatic);
        m.setAutoRecord(c.autoRecord);
        calendarSource->authorized = c.calendarAuthorized;
        m.calendar().setEnabled(c.calendarOn);
        goTo(3);
        EXPECT_FALSE(m.hasCompletedOnboarding());
        EXPECT_EQ(m.summaryEngine(), SummaryEngine::automatic);
        EXPECT_TRUE(telemetry.events.empty());

        flow().move(1);
        EXPECT_TRUE(m.hasCompletedOnboarding());
        EXPECT_EQ(settings->boolValue(u"hasCompletedOnboarding"_s), std::optional<bool>(true));
        EXPECT_EQ(m.summaryEngine(), SummaryEngine::claude);
        ASSERT_EQ(telemetry.events.size(), 1u);
        EXPECT_EQ(telemetry.events[0].name, u"onboarding_done"_s);
        const std::map<QString, QString> expected{{u"autoRecord"_s, c.autoRecord ? u"true"_s : u"false"_s},
                                                  {u"calendar"_s, QString::fromLatin1(c.expectedCalendar)},
                                                  {u"signedIn"_s, c.signedIn ? u"true"_s : u"false"_s}};
        EXPECT_EQ(telemetry.events[0].properties, expected);

        // Back and forward again: nothing more is sent.
        flow().move(-1);
        flow().move(1);
        EXPECT_EQ(telemetry.events.size(), 1u);
        backendAccount.reset();
        keyring.items.clear();
        KeychainStore::resetCacheForTesting();
    }
}

// The start-up turns automatic recording off for users from before it
// existed (onboarding done, no stored value); a new user keeps what the
// onboarding showed across the next start.
TEST_F(OnboardingFlowTest, TheAutomaticRecordingShownSurvivesTheNextStart)
{
    struct Case {
        const char* name;
        std::optional<bool> switchedTo; // absent: left as shown
        bool expected;
    };
    const Case cases[] = {{"left as shown", std::nullopt, true}, {"turned off", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        model.reset();
        for (const auto& key : {u"hasCompletedOnboarding"_s, u"autoRecord"_s})
            settings->remove(key);
        auto& m = makeOnboardingModel();
        ASSERT_TRUE(m.autoRecord());
        if (c.switchedTo)
            m.setAutoRecord(*c.switchedTo);
        goTo(4);
        flow().finish(false);
        ASSERT_TRUE(m.hasCompletedOnboarding());

        view.reset();
        model.reset();
        auto& restarted = makeOnboardingModel();
        EXPECT_TRUE(restarted.hasCompletedOnboarding());
        EXPECT_EQ(restarted.autoRecord(), c.expected);
        EXPECT_EQ(settings->boolValue(u"autoRecord"_s), std::optional<bool>(c.expected));
    }
}

// A new user who closes the onboarding unfinished and records once keeps
// automatic recording, starts at login only once the onboarding reaches its
// end, and sees the onboarding again at the next start.
TEST_F(OnboardingFlowTest, AnUnfinishedOnboardingIsNotTakenForAnOldDataFolder)
{
    const QString meetings = dataFolder + u"/meetings"_s;
    for (const auto& key : {u"hasCompletedOnboarding"_s, u"autoRecord"_s, u"didConfigureLoginItem"_s})
        settings->remove(key);
    ASSERT_TRUE(StartupChecks::needsOnboarding(*settings, meetings));
    makeOnboardingModel();
    EXPECT_EQ(settings->boolValue(u"autoRecord"_s), std::optional<bool>(true));
    goTo(3);
    view.reset(); // closed from the title bar
    model.reset();
    storedMeeting();

    EXPECT_TRUE(StartupChecks::needsOnboarding(*settings, meetings));
    auto& restarted = makeOnboardingModel();
    EXPECT_FALSE(restarted.hasCompletedOnboarding());
    EXPECT_TRUE(restarted.autoRecord());
    EXPECT_EQ(settings->boolValue(u"autoRecord"_s), std::optional<bool>(true));
    EXPECT_FALSE(settings->contains(u"hasCompletedOnboarding"_s));
    EXPECT_FALSE(settings->contains(u"didConfigureLoginItem"_s));
    EXPECT_EQ(loginItem.registrations, 0);
    EXPECT_FALSE(restarted.launchesAtLogin());

    // Finished this time: the login item is registered on reaching the end.
    goTo(3);
    EXPECT_EQ(loginItem.registrations, 0);
    flow().move(1);
    EXPECT_EQ(loginItem.registrations, 1);
    EXPECT_TRUE(restarted.launchesAtLogin());
    EXPECT_EQ(settings->boolValue(u"didConfigureLoginItem"_s), std::optional<bool>(true));
    EXPECT_FALSE(StartupChecks::needsOnboarding(*settings, meetings));
}

TEST_F(OnboardingFlowTest, ARunFromTheSettingsNeitherChangesTheEngineNorSends)
{
    auto& m = makeOnboardingModel();
    m.setHasCompletedOnboarding(true);
    m.setSummaryEngine(SummaryEngine::local);
    goTo(4);
    EXPECT_EQ(flow().step(), 4);
    EXPECT_EQ(m.summaryEngine(), SummaryEngine::local);
    EXPECT_TRUE(telemetry.events.empty());
    EXPECT_TRUE(m.hasCompletedOnboarding());
}

TEST_F(OnboardingFlowTest, DownloadStatusByState)
{
    auto& m = makeOnboardingModel();
    // Welcome shows nothing, whatever the download does.
    EXPECT_EQ(downloadKind(), u"none"_s);
    m.setDownloadProgress(0.4);
    EXPECT_EQ(downloadKind(), u"none"_s);

    goTo(1);
    struct Case {
        std::optional<double> progress;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, "Preparando la transcripción · 0%"},
        {0.0, "Preparando la transcripción · 0%"},
        {0.5, "Preparando la transcripción · 50%"},
        {0.999, "Preparando la transcripción · 99%"},
        {1.0, "Preparando la transcripción · 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m.setDownloadProgress(c.progress);
        EXPECT_EQ(downloadKind(), u"progress"_s);
        EXPECT_EQ(downloadText(), QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(flow().downloadStatus().value(u"fraction"_s).toDouble(), c.progress.value_or(0.0));
    }

    // A failure shows the error row; "Reintentar" starts a new preparation.
    m.setDownloadProgress(std::nullopt);
    // The reason follows, so the user knows what to fix.
    m.failDownload(u"No hay conexión a internet o no se encuentra el servidor."_s);
    EXPECT_EQ(downloadKind(), u"error"_s);
    EXPECT_EQ(downloadText(), u"No se pudo descargar lo necesario para transcribir. "
                              u"No hay conexión a internet o no se encuentra el servidor."_s);
    flow().retryDownload();
    EXPECT_TRUE(m.isPreparingModel());
    EXPECT_FALSE(m.modelPreparationError().has_value());
    EXPECT_EQ(downloadKind(), u"progress"_s);
}

TEST_F(OnboardingFlowTest, TheChosenModelDecidesWhetherTheStatusShows)
{
    auto& m = makeOnboardingModel();
    goTo(1);
    placeModel(WhisperModel::small);
    struct Case {
        const char* name;
        const char* kind;
    };
    // Any name but "base" and "small" is checked as the large model.
    const Case cases[] = {{"small", "none"}, {"base", "progress"}, {"large-v3-turbo-q5_0", "progress"},
                          {"medium", "progress"}, {"", "progress"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.setModelName(QString::fromUtf8(c.name));
        EXPECT_EQ(downloadKind(), QString::fromUtf8(c.kind));
    }
    placeModel(WhisperModel::largeTurbo);
    for (const char* name : {"medium", "large-v3-turbo-q5_0", ""}) {
        SCOPED_TRACE(name);
        m.setModelName(QString::fromUtf8(name));
        EXPECT_EQ(downloadKind(), u"none"_s);
    }
}

TEST_F(OnboardingFlowTest, AppearingStartsTheModelPreparationOnce)
{
    auto& m = makeOnboardingModel();
    flow().appear();
    EXPECT_TRUE(m.isPreparingModel());
    flow().appear();
    QDeadlineTimer deadline(10000);
    while (m.isPreparingModel() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(downloads.totalRequests(), 1);
}

TEST_F(OnboardingFlowTest, FinishingWithoutATestOpensNothing)
{
    auto& m = makeOnboardingModel();
    QSignalSpy closed(&flow(), &OnboardingView::closeRequested);
    QSignalSpy library(&flow(), &OnboardingView::libraryRequested);
    flow().finish(false);
    EXPECT_TRUE(m.hasCompletedOnboarding());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(library.size(), 0);
    EXPECT_FALSE(m.recordingID().has_value());
    EXPECT_TRUE(audio.captures.empty());
}

TEST_F(OnboardingFlowTest, FinishingWithATestRecordsThirtySecondsAndOpensTheLibrary)
{
    auto& m = makeOnboardingModel();
    QSignalSpy closed(&flow(), &OnboardingView::closeRequested);
    QSignalSpy library(&flow(), &OnboardingView::libraryRequested);
    flow().finish(true);
    EXPECT_TRUE(m.hasCompletedOnboarding());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(library.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.testRecordingEndsAt().has_value(); }, 30000));
    EXPECT_EQ(*m.testRecordingEndsAt(), clock.now().addSecs(30));
    ASSERT_TRUE(m.recordingID().has_value());
    EXPECT_EQ(m.store().meeting(*m.recordingID())->appName, u"Grabación de prueba"_s);
    ASSERT_EQ(shell.shown.size(), 1u);
    EXPECT_EQ(shell.shown[0].meetingID, m.recordingID());
    m.stopRecording();
}

} // namespace
} // namespace kavu::test
