// The onboarding's steps derive what they show once per change, however
// often QML reads them: each reads its properties several times, the model
// file and the calendar folder appear without anyone telling (what a step
// then shows differently, it asked the disk for on its own), then the change
// is announced (one derivation, and the step shows it).
//
// Cheap by nature and left as they are: the welcome step (the model's flags),
// the about step (the stored role against its fixed list) and the cloud step
// (the account's fields in memory).
#include "OnboardingFixture.h"

#include "calendar/CalendarService.h"
#include "ui/onboarding/DoneStep.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/PermissionsStep.h"
#include "support/PublishedProperties.h"


#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

class OnboardingDerivesOncePerChangeTest : public OnboardingFixture {};

TEST_F(OnboardingDerivesOncePerChangeTest, EveryStepDerivesOncePerChangeHoweverOftenItIsRead)
{
    settings->setBool(u"calendarEnabled"_s, true);
    auto& m = makeOnboardingModel();
    calendarSource->authorized = false;
    QCoreApplication::processEvents();
    Account& account = noBackend();

    struct Step {
        const char* name;
        std::function<std::unique_ptr<QObject>()> make;
        std::function<quint64(const QObject&)> derivations;
        std::function<void()> announce;
    };
    const Step steps[] = {
        {"the window's footer",
         [&] {
             auto view = std::make_unique<OnboardingView>();
             view->setModel(&m);
             view->setAccount(&account);
             view->move(1);
             return std::unique_ptr<QObject>(std::move(view));
         },
         [](const QObject& s) { return qobject_cast<const OnboardingView*>(&s)->derivations(); },
         [&] { emit m.isPreparingModelChanged(); }},
        {"the done step",
         [&] {
             auto step = std::make_unique<DoneStep>();
             step->trayHostPresent = [] { return true; };
             step->setModel(&m);
             return std::unique_ptr<QObject>(std::move(step));
         },
         [](const QObject& s) { return qobject_cast<const DoneStep*>(&s)->derivations(); },
         [&] { emit m.isPreparingModelChanged(); }},
        {"the permissions step",
         [&] {
             auto step = std::make_unique<PermissionsStep>();
             step->setModel(&m);
             return std::unique_ptr<QObject>(std::move(step));
         },
         [](const QObject& s) { return qobject_cast<const PermissionsStep*>(&s)->derivations(); },
         [&] { emit m.calendar().changed(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::unique_ptr<QObject> made = step.make();
        const quint64 first = step.derivations(*made);
        const QVariantMap before = publishedProperties(*made);
        expectReadsAlike([&] { return publishedProperties(*made); }, before);
        EXPECT_EQ(step.derivations(*made), first) << "reading derived again";

        // Unannounced: every transcription model on disk, the calendar readable.
        for (const WhisperModel& whisper : WhisperModel::allCases())
            placeModel(whisper);
        calendarSource->authorized = true;
        const QVariantMap unannounced = publishedProperties(*made);
        expectNothingMoved(before, unannounced);

        step.announce();
        EXPECT_EQ(step.derivations(*made), first + 1) << "one change, one derivation";
        const QVariantMap after = publishedProperties(*made);
        EXPECT_NE(after, before) << "the step shows the change";
        expectReadsAlike([&] { return publishedProperties(*made); }, after);
        EXPECT_EQ(step.derivations(*made), first + 1);

        // The next step starts without them.
        removeModels();
        calendarSource->authorized = false;
    }
}

} // namespace
