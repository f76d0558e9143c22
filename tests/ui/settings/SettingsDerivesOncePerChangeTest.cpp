// The settings window's view models derive what their tabs show once per
// change, however often QML reads them: each tab's state is read several
// times, the stores change without telling anyone (what a tab then shows
// differently, it read on its own), then the change is announced (one
// derivation, and the tab shows it). Whether any voice data is left looks at
// every meeting's folder, on the pool.
//
// Cheap by nature and left as they are: the tab list, the option lists and
// the version line (fixed texts), whether an updater is present (its flag),
// the own key rows (the field's own text),
// and the sign-in controls, which return the account's fields in memory.
#include "SettingsFixture.h"

#include "models/LocalLLMModel.h"
#include "platform/FakePermissions.h"
#include "ui/settings/PermissionsSectionViewModel.h"
#include "support/PublishedProperties.h"

#include <QTest>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

class SettingsDerivesOncePerChangeTest : public SettingsFixture {};

TEST_F(SettingsDerivesOncePerChangeTest, EveryTabDerivesOncePerChangeHoweverOftenItIsRead)
{
    meetingWithAudio(u"m1"_s, 3);
    settings->setBool(u"calendarEnabled"_s, true);
    Account& shared = makeAccount(false);
    auto model = makeModel();
    calendarSource->authorized = false;
    QCoreApplication::processEvents();

    struct Tab {
        const char* name;
        SettingsViewModel::Tab tab;
        std::function<void()> silently;
        std::function<void()> announce;
        std::vector<const char*> shows;
    };
    const QString llm = LocalLLMModel::fileURL();
    const Tab tabs[] = {
        {"general", SettingsViewModel::Tab::general, [&] { model->m_isProcessing = true; }, [&] { emit model->changed(); }, {"isBusy"}},
        {"recording", SettingsViewModel::Tab::recording, [&] { calendarSource->authorized = true; }, [&] { emit model->calendar().changed(); },
         {"calendarShownOn", "showsCalendarPermissionRow", "showsBriefControls"}},
        {"summaries", SettingsViewModel::Tab::summaries, [&] { voicesFileInMeeting(u"m1"_s); }, [&] { emit model->store().meetingsChanged(); },
         {"hasVoiceData"}},
        {"advanced", SettingsViewModel::Tab::advanced,
         [&] {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(llm).absolutePath()));
             QFile file(llm);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("GGUF");
         },
         [&] { emit model->summaryEngineChanged(); }, {"localModelDownloaded"}},
    };
    for (const Tab& tab : tabs) {
        SCOPED_TRACE(tab.name);
        auto view = makeSettings(*model, shared);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->deriving(); }, 30000));
        const quint64 first = view->derivations(tab.tab);
        const QVariantMap before = publishedProperties(*view);
        expectReadsAlike([&] { return publishedProperties(*view); }, before);
        EXPECT_EQ(view->derivations(tab.tab), first) << "reading derived again";

        tab.silently();
        const QVariantMap unannounced = publishedProperties(*view);
        expectNothingMoved(before, unannounced);

        tab.announce();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->deriving(); }, 30000));
        EXPECT_EQ(view->derivations(tab.tab), first + 1) << "one change, one derivation of the tab";
        const QVariantMap after = publishedProperties(*view);
        for (const char* name : tab.shows)
            EXPECT_NE(after.value(QString::fromLatin1(name)), before.value(QString::fromLatin1(name))) << name;
        expectReadsAlike([&] { return publishedProperties(*view); }, after);
        EXPECT_EQ(view->derivations(tab.tab), first + 1);
    }
}

TEST_F(SettingsDerivesOncePerChangeTest, ThePermissionsSectionReadsTheCalendarOncePerChange)
{
    settings->setBool(u"calendarEnabled"_s, true);
    auto model = makeModel();
    calendarSource->authorized = false;
    FakePermissions permissions;
    PermissionsSectionViewModel section(permissions, *model, {});
    // The fake answers at once: the section is settled when made.
    const QVariantMap before = publishedProperties(section);

    calendarSource->authorized = true;
    EXPECT_EQ(publishedProperties(section), before) << "the calendar was read on its own";
    EXPECT_FALSE(section.calendarGranted());
    emit model->calendar().changed();
    EXPECT_TRUE(section.calendarGranted());
    EXPECT_NE(publishedProperties(section), before);
}

} // namespace
