// The meeting page's one-time cards: each card's conditions as tables, the
// continuation's gap text, the order of the continuation and series
// questions, and answers that hide a card on every meeting, writing the
// settings keys only ever true.
#include "MeetingPageFixture.h"
#include "QmlHarness.h"
#include "model/StoreFixture.h"

#include "speakers/VoiceLibrary.h"
#include "ui/library/MeetingTipsViewModel.h"

#include <QQuickItem>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace kavu::test {
namespace {

// Runs the tips against the fixture's store and settings. Accepting a series or a continuation
// goes through fake actions, which write to a log and make the change in the store that the cards
// react to; dismissals bypass them.
class MeetingTipsTest : public MeetingPageFixture {
protected:
    void SetUp() override
    {
        MeetingPageFixture::SetUp();
        // What the model's actions do with the meeting's title.
        actions.setTitle = [this](const QString& title, const QString& id) {
            // Logged before the store is touched, with the title included, so a test can check
            // both that the call was made and what it carried.
            calls.push_back(u"setTitle "_s + title);
            update(id, [&](Meeting& m) {
                m.customTitle = title;
                // Dropping the suggestion along with the new title is what makes the series card
                // vanish, and a second acceptSeries do nothing.
                m.suggestedSeries.reset();
            });
        };
        actions.acceptContinuation = [this](const QString& id) {
            calls.push_back(u"acceptContinuation"_s);
            update(id, [&](Meeting& m) { m.continuationOf.reset(); });
        };
    }

    // Makes a new view model per call, owned by the caller, so a test can have two pages open at
    // once or ask again from a clean start. canOpenTasks tells the model whether the page has a
    // task list to open.
    std::unique_ptr<MeetingTipsViewModel> tips(const QString& id, bool canOpenTasks = true)
    {
        auto vm = std::make_unique<MeetingTipsViewModel>();
        vm->setActions(actions);
        vm->setModel(model.get());
        vm->setMeetingID(id);
        vm->setCanOpenTasks(canOpenTasks);
        return vm;
    }

    MeetingTipsViewModel::Actions actions;
    // The action calls in the order they came, as plain text such as "setTitle Comité".
    std::vector<QString> calls;
};

TEST_F(MeetingTipsTest, VoiceTipConditions)
{
    struct Row {
        const char* name;
        MeetingStatus status;
        std::vector<Speaker> speakers;
        std::map<QString, QString> names;
        bool dismissed;
        bool voicesOn;
        const char* named; // the participant the card names, or "" for no card
    };
    // The card needs a finished or failed meeting and a person who both spoke and has a name. The
    // user's own name does not count, nor does a name for someone without a line. With several
    // named, the lowest number wins: Ana is person 2, though Luis, person 3, spoke first.
    const std::vector<Row> table = {
        {"a named person", MeetingStatus::done, {Speaker::me(), Speaker::person(1)}, {{u"person-1"_s, u"Marta"_s}},
         false, false, "Marta"},
        {"failed also", MeetingStatus::failed, {Speaker::person(1)}, {{u"person-1"_s, u"Marta"_s}}, false, false,
         "Marta"},
        {"first by number", MeetingStatus::done, {Speaker::person(3), Speaker::person(2)},
         {{u"person-3"_s, u"Luis"_s}, {u"person-2"_s, u"Ana"_s}}, false, false, "Ana"},
        {"unnamed persons only", MeetingStatus::done, {Speaker::person(1), Speaker::person(2)}, {}, false, false, ""},
        {"only the user named", MeetingStatus::done, {Speaker::me(), Speaker::person(1)}, {{u"me"_s, u"Ana"_s}},
         false, false, ""},
        {"a name for a speaker who did not speak", MeetingStatus::done, {Speaker::person(1)},
         {{u"person-4"_s, u"Eva"_s}}, false, false, ""},
        {"being summarised", MeetingStatus::summarizing, {Speaker::person(1)}, {{u"person-1"_s, u"Marta"_s}}, false,
         false, ""},
        {"answered before", MeetingStatus::done, {Speaker::person(1)}, {{u"person-1"_s, u"Marta"_s}}, true, false, ""},
        {"voices already on", MeetingStatus::done, {Speaker::person(1)}, {{u"person-1"_s, u"Marta"_s}}, false, true,
         ""},
    };
    for (const Row& row : table) {
        // The rows share one settings store and one voice library, so both are set again for each
        // row; otherwise the "answered before" row would hide the card in those after it.
        settings->remove(u"voiceTipDismissed"_s);
        if (row.dismissed)
            settings->setBool(u"voiceTipDismissed"_s, true);
        model->voices().setEnabled(row.voicesOn);
        const Meeting meeting = add([&](Meeting& m) {
            m.status = row.status;
            // The transcript's current size serves as the line's time, so the lines fall at 0, 1,
            // 2 and so on.
            for (const Speaker& s : row.speakers)
                m.transcript.push_back(line(double(m.transcript.size()), "Hola", s));
            // A row without names leaves the field without a value instead of storing an empty
            // map.
            if (!row.names.empty())
                m.speakerNames = row.names;
        });
        const std::optional<MeetingTipsViewModel::Card> card = tips(meeting.id)->voiceTip();
        // Looks at the first character: an empty string means that no card is expected. ASSERT
        // stops here because the texts below need the card.
        ASSERT_EQ(card.has_value(), *row.named != 0) << row.name;
        if (card) {
            EXPECT_TRUE(card->text.startsWith(u"¿Quieres que Kavu reconozca la voz de "_s + QString::fromUtf8(row.named)
                                              + u" y de quien nombres"_s))
                << row.name;
            EXPECT_TRUE(card->text.contains(u"solo en este equipo"_s));
            EXPECT_EQ(card->primary, u"Recordar voces"_s);
            EXPECT_EQ(card->dismissTitle, u"Ahora no"_s);
        }
    }
    // The last row switched voices on; the test ends with them off again.
    model->voices().setEnabled(false);
}

TEST_F(MeetingTipsTest, AnsweringTheVoiceTipHidesItOnEveryMeetingAndWritesOnlyTrue)
{
    // Two meetings of the same kind are needed, since an answer on one page has to reach the
    // other.
    const auto named = [&] {
        return add([](Meeting& m) {
            m.transcript = {line(0, "Hola", Speaker::person(1))};
            m.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Marta"_s}};
        });
    };
    const Meeting a = named();
    const Meeting b = named();
    auto onA = tips(a.id);
    auto onB = tips(b.id);
    // Both pages must be asking first, or the later checks for a hidden card would prove nothing.
    ASSERT_TRUE(onA->voiceTip() && onB->voiceTip());
    // Made before the answer is given, because a spy counts just the signals sent after it exists.
    QSignalSpy bChanged(onB.get(), &MeetingTipsViewModel::changed);
    onA->dismissVoiceTip();
    // Compared as an optional, so a key that was never written does not pass for false or true.
    EXPECT_EQ(settings->boolValue(u"voiceTipDismissed"_s), std::optional<bool>(true));
    EXPECT_FALSE(model->voices().isEnabled()) << "\"Ahora no\" leaves voices off";
    EXPECT_FALSE(onA->voiceTip());
    EXPECT_FALSE(onB->voiceTip());
    // At least one signal: how often the page redraws is left open.
    EXPECT_GE(bChanged.count(), 1) << "the other page redraws";

    // "Recordar voces" turns voices on, then marks the tip answered. The key
    // is cleared behind the pages' back: a page made now asks again.
    settings->remove(u"voiceTipDismissed"_s);
    // A new view model replaces the old one, which had already been answered.
    onA = tips(a.id);
    ASSERT_TRUE(onA->voiceTip());
    onA->acceptVoiceTip();
    EXPECT_TRUE(model->voices().isEnabled());
    EXPECT_EQ(settings->boolValue(u"voiceTipDismissed"_s), std::optional<bool>(true));
    // Voices being on would hide the card by itself. Switched off, the stored key is the one
    // reason left for it to stay hidden.
    model->voices().setEnabled(false);
    EXPECT_FALSE(onB->voiceTip()) << "the key stays true";
}

TEST_F(MeetingTipsTest, ContinuationConditionsAndGapText)
{
    struct Row {
        const char* name;
        qint64 gapSeconds; // from the earlier meeting's end (or start) to this start
        bool earlierHasEnd;
        bool earlierDeleted;
        bool event;
        std::optional<bool> choicePending;
        MeetingStatus status;
        const char* gap; // "" for no card
    };
    // The gap is cut to whole minutes: 61 s and 119 s both read "1 min", 1500 s reads "25 min".
    // Less than a minute, or an overlap such as -300 s, reads "justo antes". A pending event
    // choice hides the card, while false there works like no value.
    const std::vector<Row> table = {
        {"59 s", 59, true, false, false, std::nullopt, MeetingStatus::done, "justo antes"},
        {"61 s", 61, true, false, false, std::nullopt, MeetingStatus::done, "1 min antes"},
        {"119 s", 119, true, false, false, std::nullopt, MeetingStatus::done, "1 min antes"},
        {"25 min", 1500, true, false, false, false, MeetingStatus::failed, "25 min antes"},
        {"an overlap", -300, true, false, false, std::nullopt, MeetingStatus::done, "justo antes"},
        {"earlier without end", 180, false, false, false, std::nullopt, MeetingStatus::done, "3 min antes"},
        {"earlier deleted", 120, true, true, false, std::nullopt, MeetingStatus::done, ""},
        {"paired with an event", 120, true, false, true, std::nullopt, MeetingStatus::done, ""},
        {"choosing an event", 120, true, false, false, true, MeetingStatus::done, ""},
        {"in work", 120, true, false, false, std::nullopt, MeetingStatus::transcribing, ""},
    };
    // The meetings of earlier rows stay in the store. They do not disturb later ones, as a meeting
    // names the one it continues by ID.
    for (const Row& row : table) {
        const Meeting earlier = add([&](Meeting& m) {
            m.customTitle = u"Plan semanal"_s;
            if (!row.earlierHasEnd)
                m.endedAt.reset();
        });
        // Follows the rule under test: without an end, the earlier meeting's start is what the gap
        // is counted from.
        const QDateTime earlierEnd = earlier.endedAt.value_or(earlier.startedAt);
        const Meeting meeting = add([&](Meeting& m) {
            m.startedAt = earlierEnd.addSecs(row.gapSeconds);
            m.endedAt = m.startedAt.addSecs(600);
            // An ID the store does not hold plays the part of a deleted meeting.
            m.continuationOf = row.earlierDeleted ? u"no-existe"_s : earlier.id;
            m.status = row.status;
            m.eventChoicePending = row.choicePending;
            if (row.event)
                m.calendarEvent = event(u"Plan"_s, m.startedAt);
        });
        const std::optional<MeetingTipsViewModel::Card> card = tips(meeting.id)->continuationSuggestion();
        // As in the voice table, an empty text in the row means that no card may appear.
        ASSERT_EQ(card.has_value(), *row.gap != 0) << row.name;
        if (card) {
            EXPECT_EQ(card->text, u"¿Es la continuación de «Plan semanal»? Terminó "_s + QString::fromUtf8(row.gap)
                                      + u" de que empezara esta."_s)
                << row.name;
        }
    }
}

TEST_F(MeetingTipsTest, SeriesConditionsAndTheContinuationGoesFirst)
{
    struct Row {
        const char* name;
        bool suggested;
        bool customTitle;
        MeetingStatus status;
        std::optional<bool> choicePending;
        bool event;
        bool shows;
    };
    // Unlike the continuation card, this one still shows for a meeting paired with an event. A
    // title given by the user suppresses it, since accepting would replace that title.
    const std::vector<Row> table = {
        {"suggested", true, false, MeetingStatus::done, std::nullopt, false, true},
        {"with an event", true, false, MeetingStatus::failed, false, true, true},
        {"nothing suggested", false, false, MeetingStatus::done, std::nullopt, false, false},
        {"titled by the user", true, true, MeetingStatus::done, std::nullopt, false, false},
        {"in work", true, false, MeetingStatus::summarizing, std::nullopt, false, false},
        {"choosing an event", true, false, MeetingStatus::done, true, false, false},
    };
    for (const Row& row : table) {
        const Meeting meeting = add([&](Meeting& m) {
            if (row.suggested)
                m.suggestedSeries = u"Comité"_s;
            if (row.customTitle)
                m.customTitle = u"Otra cosa"_s;
            m.status = row.status;
            m.eventChoicePending = row.choicePending;
            if (row.event)
                m.calendarEvent = event(u"Comité"_s, m.startedAt);
        });
        const std::optional<MeetingTipsViewModel::Card> card = tips(meeting.id)->seriesSuggestion();
        ASSERT_EQ(card.has_value(), row.shows) << row.name;
        if (card) {
            EXPECT_EQ(card->text, u"Parece otra sesión de «Comité». ¿La agrego a esa serie?"_s);
        }
    }

    // Both set: only the continuation asks; after "No" the series asks.
    const Meeting earlier = add();
    // No title, event or pending choice is set here, so the continuation is the one thing that can
    // hold the series card back.
    const Meeting both = add([&](Meeting& m) {
        m.continuationOf = earlier.id;
        m.suggestedSeries = u"Comité"_s;
    });
    auto vm = tips(both.id);
    EXPECT_TRUE(vm->continuationSuggestion());
    EXPECT_FALSE(vm->seriesSuggestion());
    vm->dismissContinuation();
    // The refusal is stored by removing the link, so the question does not return when the page is
    // opened again.
    EXPECT_FALSE(model->store().meeting(both.id)->continuationOf);
    EXPECT_FALSE(vm->continuationSuggestion());
    // The same view model shows the series card right away; no new page is needed.
    EXPECT_TRUE(vm->seriesSuggestion());
    // Refusing writes to the store directly and does not go through the actions.
    EXPECT_TRUE(calls.empty());
}

TEST_F(MeetingTipsTest, SeriesAndContinuationAnswers)
{
    const Meeting earlier = add();
    const Meeting continued = add([&](Meeting& m) { m.continuationOf = earlier.id; });
    tips(continued.id)->acceptContinuation();
    EXPECT_EQ(calls, std::vector<QString>{u"acceptContinuation"_s});
    // Emptied so that the counts below start with the series answers.
    calls.clear();

    const Meeting accepted = add([](Meeting& m) { m.suggestedSeries = u"Comité"_s; });
    auto vm = tips(accepted.id);
    vm->acceptSeries();
    // Joining a series means giving the meeting the series' name as its title.
    EXPECT_EQ(calls, std::vector<QString>{u"setTitle Comité"_s});
    EXPECT_FALSE(vm->seriesSuggestion());
    vm->acceptSeries(); // the suggestion is gone: nothing more
    EXPECT_EQ(calls.size(), 1u);

    const Meeting refused = add([](Meeting& m) { m.suggestedSeries = u"Comité"_s; });
    tips(refused.id)->dismissSeries();
    const Meeting stored = *model->store().meeting(refused.id);
    EXPECT_FALSE(stored.suggestedSeries);
    // The refusal is kept as a flag of its own, beyond removing the suggestion.
    EXPECT_EQ(stored.seriesSuggestionDismissed, std::optional<bool>(true));

    // A meeting the store no longer holds: the answers do nothing.
    auto gone = tips(u"no-existe"_s);
    gone->dismissSeries();
    gone->dismissContinuation();
    gone->acceptSeries();
    // Still the one call from acceptSeries above. Neither the refusal nor the three answers for an
    // unknown ID added anything.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MeetingTipsTest, SummaryGuideConditions)
{
    // The guide looks for an unticked box in the summary; a ticked one, as in the next string, is
    // not enough.
    const QString open = u"## Tareas\n- [ ] Mandar contrato\n"_s;
    const QString closed = u"## Tareas\n- [x] Mandado\n"_s;
    const Meeting withBox = add([&](Meeting& m) { m.summary = open; });
    const Meeting withoutBox = add([&](Meeting& m) { m.summary = closed; });
    EXPECT_TRUE(tips(withBox.id)->summaryGuide());
    EXPECT_EQ(tips(withBox.id)->summaryGuide()->primary, u"Ver Pendientes"_s);
    // Without a task list the card still appears, but its main button has no title.
    EXPECT_TRUE(tips(withBox.id, false)->summaryGuide()->primary.isEmpty()) << "no list to open";
    EXPECT_FALSE(tips(withoutBox.id)->summaryGuide());
    add([&](Meeting& m) { m.summary = closed; }); // three meetings with minutes
    // Meetings with a summary are counted whether or not they hold an open box. Three of them
    // still allow the guide.
    EXPECT_TRUE(tips(withBox.id)->summaryGuide());
    add([&](Meeting& m) { m.summary = closed; }); // four
    // The fourth ends it for a meeting that showed it a moment ago: the guide is meant for the
    // first few summaries.
    EXPECT_FALSE(tips(withBox.id)->summaryGuide());
}

TEST_F(MeetingTipsTest, SummaryGuideAnswers)
{
    const Meeting meeting = add([](Meeting& m) { m.summary = u"- [ ] Llamar\n"_s; });
    auto vm = tips(meeting.id);
    QSignalSpy openTasks(vm.get(), &MeetingTipsViewModel::openTasksRequested);
    // Accepting does two things: it asks the page to open the tasks and marks the guide as seen.
    vm->acceptSummaryGuide();
    EXPECT_EQ(openTasks.count(), 1);
    EXPECT_EQ(settings->boolValue(u"summaryGuideSeen"_s), std::optional<bool>(true));
    EXPECT_FALSE(vm->summaryGuide());
    // Dismissing after accepting leaves the key true and does not request the tasks a second time.
    vm->dismissSummaryGuide();
    EXPECT_EQ(settings->boolValue(u"summaryGuideSeen"_s), std::optional<bool>(true));
    EXPECT_EQ(openTasks.count(), 1);
}

TEST_F(MeetingTipsTest, HeaderCardsInQml)
{
    const Meeting earlier = add([](Meeting& m) { m.customTitle = u"Plan semanal"_s; });
    const Meeting meeting = add([&](Meeting& m) {
        // Starts 240 s after the earlier meeting's end, so a continuation card is due. The meeting
        // also gets a suggested series and a named person, which makes all three cards candidates
        // at once.
        m.startedAt = earlier.endedAt->addSecs(240);
        m.continuationOf = earlier.id;
        m.suggestedSeries = u"Comité"_s;
        m.transcript = {line(0, "Hola", Speaker::person(1))};
        m.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Marta"_s}};
    });
    // The QML creates its own view model, out of reach of setActions, so the fakes go in through
    // the shared default. This has to happen before the file is loaded.
    MeetingTipsViewModel::defaultActions = [this](AppModel&) { return actions; };
    QmlHarness harness;
    ASSERT_TRUE(harness.load(u"qrc:/kavu/library/MeetingHeaderTips.qml"_s,
                             {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"meetingID"_s, meeting.id}},
                             620))
        << harness.warnings().join(u'\n').toStdString();
    QQuickItem* voice = harness.find(u"voiceTip"_s);
    QQuickItem* continuation = harness.find(u"continuationSuggestion"_s);
    QQuickItem* series = harness.find(u"seriesSuggestion"_s);
    // The items are dereferenced below, so a missing one must end the test here.
    ASSERT_TRUE(voice && continuation && series);
    EXPECT_TRUE(voice->isVisible());
    EXPECT_TRUE(continuation->isVisible());
    // The series item exists but is hidden while the continuation asks, the same order as in the
    // view model's test.
    EXPECT_FALSE(series->isVisible());
    harness.grab(u"meeting-header-tips"_s);
    // The search is limited to the continuation card, because the voice card is visible too and
    // can be dismissed as well.
    harness.click(harness.find(u"tipDismiss"_s, continuation));
    harness.grab(u"meeting-header-tips-series"_s);
    EXPECT_FALSE(continuation->isVisible());
    EXPECT_TRUE(series->isVisible());
    harness.click(harness.find(u"tipPrimary"_s, series));
    // One entry: the dismissal clicked before went straight to the store and left no trace in the
    // log.
    EXPECT_EQ(calls, std::vector<QString>{u"setTitle Comité"_s});
    EXPECT_FALSE(series->isVisible());
    // The function set above holds a pointer to this test object, so the shared default is put
    // back before the test ends.
    MeetingTipsViewModel::defaultActions = &MeetingTipsViewModel::modelActions;
    // Checked last, so that warnings raised by the clicks count as well as those from loading.
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

} // namespace
} // namespace kavu::test
