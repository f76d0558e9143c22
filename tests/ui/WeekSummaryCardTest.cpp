/*
 * Checks the week summary card at three levels: the figures computed from a summary and a user
 * name, the card model that follows the stores, and the card drawn from QML. The first level
 * builds its summaries by hand; the others put meetings first and then call start(), which
 * provides the model that the card is given. That model's figures come from a worker, so a check
 * waits for the derivation to end before it reads them. A card or harness that uses a model is
 * detached or destroyed before the model is.
 */
#include "QmlHarness.h"
#include "TasksQmlFixture.h"

#include "insights/WeekSummary.h"
#include "records/MeetingStore.h"
#include "ui/tasks/TasksQml.h"
#include "ui/tasks/WeekSummaryCardModel.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStyleHints>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

// The key is made from the text alone, so two items with equal text share one key: "Tarea" gives
// "m|Tarea" each time.
ActionItem todo(const char* text)
{
    ActionItem item;
    item.key = QStringLiteral("m|") + QString::fromUtf8(text);
    item.text = QString::fromUtf8(text);
    return item;
}

// The items are identical, key included, so the list is good for its length only: a count of 3
// gives three entries keyed "m|Tarea". Code that told items apart by key could not use it.
std::vector<ActionItem> todos(int count)
{
    std::vector<ActionItem> list;
    for (int i = 0; i < count; ++i)
        list.push_back(todo("Tarea"));
    return list;
}

// The done count is passed in as a number and not worked out from the items. summary(4, 3, 1, 1)
// has three items of the user's, none marked in any way, and simply states that one is done.
WeekSummary summary(int meetings, int mine, int mineDone, int owed)
{
    WeekSummary s;
    s.meetingCount = meetings;
    s.mine = todos(mine);
    s.mineDone = mineDone;
    s.owed = todos(owed);
    return s;
}

class WeekSummaryCardTest : public TasksQmlFixture {
protected:
    // The three stats reuse the object names statValue and statCaption, so a stat's name narrows
    // the search to that stat. An item that is not found gives "<missing>", which a failed
    // comparison tells apart from an item with empty text.
    QString text(const QString& objectName, const QString& stat = {}) const
    {
        QQuickItem* under = stat.isEmpty() ? nullptr : harness->find(stat);
        QQuickItem* item = harness->find(objectName, under);
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }
};

} // namespace

TEST_F(WeekSummaryCardTest, FiguresCaptionsAndWhenTheCardShows)
{
    struct Case {
        const char* name;
        WeekSummary summary;
        QString userName;
        bool shown;
        const char* meetings;
        const char* caption;
        const char* mine;
        const char* owed;
        bool hint;
    };
    // The rows pin these rules: a meeting or something owed brings the card, while the user's own
    // to-dos alone do not, though their figure is still made ("1/3"). No own to-dos gives a dash,
    // not "0/0". The caption is singular at exactly 1, so 0 takes the plural. The hint depends on
    // the name being empty, and a single space is not empty.
    const std::vector<Case> cases{
        {"nothing at all", summary(0, 0, 0, 0), QStringLiteral("Ana"), false, "0", "reuniones", "–", "0", false},
        {"own to-dos alone", summary(0, 3, 1, 0), QStringLiteral("Ana"), false, "0", "reuniones", "1/3", "0", false},
        {"no meeting, two owed", summary(0, 0, 0, 2), QStringLiteral("Ana"), true, "0", "reuniones", "–", "2", false},
        {"exactly one meeting", summary(1, 0, 0, 0), QStringLiteral("Ana"), true, "1", "reunión", "–", "0", false},
        {"two meetings", summary(2, 0, 0, 0), QStringLiteral("Ana"), true, "2", "reuniones", "–", "0", false},
        {"one of three done", summary(4, 3, 1, 1), QStringLiteral("Ana"), true, "4", "reuniones", "1/3", "1", false},
        {"no grouping separators", summary(1234, 1500, 1200, 0), QStringLiteral("Ana"), true, "1234", "reuniones",
         "1200/1500", "0", false},
        {"no name: the hint", summary(1, 0, 0, 0), QString(), true, "1", "reunión", "–", "0", true},
        {"a name of one space is set", summary(1, 0, 0, 0), QStringLiteral(" "), true, "1", "reunión", "–", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WeekSummaryCardModel::Figures f = WeekSummaryCardModel::figures(c.summary, c.userName);
        EXPECT_EQ(f.shown, c.shown);
        EXPECT_EQ(f.meetings, QString::fromUtf8(c.meetings));
        EXPECT_EQ(f.meetingsCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(f.mine, QString::fromUtf8(c.mine));
        EXPECT_EQ(f.owed, QString::fromUtf8(c.owed));
        EXPECT_EQ(f.nameHint, c.hint);
    }

    // The caption is looked up when the figures are made, so a call after the switch gives the
    // English word. Zero meetings take the plural here too.
    AppLanguage::setCurrent(AppLanguage::english);
    AppLanguage::installTranslator();
    EXPECT_EQ(WeekSummaryCardModel::figures(summary(1, 0, 0, 0), {}).meetingsCaption, QStringLiteral("meeting"));
    EXPECT_EQ(WeekSummaryCardModel::figures(summary(0, 0, 0, 1), {}).meetingsCaption, QStringLiteral("meetings"));
}

TEST_F(WeekSummaryCardTest, FollowsTheStoresThroughTheWeek)
{
    start();
    WeekSummaryCardModel card;
    // The figures are made on a worker: each check waits for the newest.
    const auto settled = [&card]() -> WeekSummaryCardModel& {
        // Waiting runs the event loop, through which the worker's result can arrive. If deriving()
        // is already false the wait returns at once, so this relies on a change raising it
        // immediately; otherwise the old figures would be read. The explicit reference return type
        // is needed because a QObject cannot be copied, and EXPECT is used because ASSERT works
        // only in functions returning void.
        EXPECT_TRUE(QTest::qWaitFor([&card] { return !card.deriving(); }, 60000)) << "no figures arrived";
        return card;
    };
    card.setModel(model.get());
    // Own to-dos dated this week do not bring the card.
    ASSERT_TRUE(model->addTask(QStringLiteral("Comprar café"), std::nullopt));
    EXPECT_FALSE(settled().shown());
    EXPECT_EQ(settled().mine(), QStringLiteral("0/1"));

    // A meeting on Tuesday: Ana's line is hers, Marta's is owed to her.
    card.setModel(nullptr);
    // The card has let go of the model before it is destroyed, so it holds no pointer to a dead
    // object. It gets the new one after start().
    model.reset();
    put(QStringLiteral("w3"), local(2026, 3, 3),
        QStringLiteral("## Tareas\n- [ ] Escribir el informe — Ana\n- [ ] Revisar el código — Marta\n"));
    start();
    card.setModel(model.get());
    EXPECT_TRUE(settled().shown());
    EXPECT_EQ(settled().meetings(), QStringLiteral("1"));
    EXPECT_EQ(settled().meetingsCaption(), QStringLiteral("reunión"));
    // Ana's line joins "Comprar café", which outlived the change of model: two to-dos, none done.
    EXPECT_EQ(settled().mine(), QStringLiteral("0/2"));
    EXPECT_EQ(settled().owed(), QStringLiteral("1"));
    EXPECT_FALSE(settled().nameHint());

    // Only lines from meetings are extracted, so Ana's and Marta's are marked done while "Comprar
    // café" stays open. That gives 1 of 2 for her and nothing owed.
    const std::vector<ActionItem> items = ActionItem::extract(model->store().meetings(), model->userName());
    for (const ActionItem& item : items)
        model->tasks().set(ActionStatus::done, item.key);
    EXPECT_EQ(settled().mine(), QStringLiteral("1/2"));
    EXPECT_EQ(settled().owed(), QStringLiteral("0"));
    EXPECT_TRUE(settled().shown()) << "the meeting alone keeps it";

    // Next Monday the meeting belongs to last week and nothing is owed.
    clock.set(local(2026, 3, 9, 9).toUTC());
    // Clearing the name asks for new figures, which are then made at the new time. The hint is
    // reported even though the card is not shown.
    model->setUserName(QString());
    EXPECT_FALSE(settled().shown());
    EXPECT_TRUE(settled().nameHint());
}

// The figures come from a worker, after the change that asked for them,
// and are the summary's own over the store; after changes in a row the card
// settles on the newest.
TEST_F(WeekSummaryCardTest, TheFiguresArriveFromAWorkerAsTheSummaryMakesThem)
{
    put(QStringLiteral("mon"), local(2026, 3, 2), QStringLiteral("## Tareas\n- [ ] Revisar el código — Marta\n"));
    put(QStringLiteral("tue"), local(2026, 3, 3),
        QStringLiteral("## Tareas\n- [ ] Pedir factura — Luis\n- [ ] Escribir el informe — Ana\n"));
    // A January line that must stay out of this week's count: Marta's and Luis's lines of March
    // make 2 owed, and this one would make 3.
    put(QStringLiteral("old"), local(2026, 1, 5), QStringLiteral("## Tareas\n- [ ] Cerrar el año — Luis\n"));
    start();
    ASSERT_TRUE(model->addTask(QStringLiteral("Comprar café"), std::nullopt));
    // Makes the figures directly, on the test's own thread, from the same store, tasks, name and
    // clock. It reads them at each call, so it must be called after the change being checked.
    const auto expected = [&] {
        return WeekSummaryCardModel::figures(
            WeekSummary::make(model->store().meetings(), model->tasks(), model->userName(), clock.now()),
            model->userName());
    };
    const auto same = [](const WeekSummaryCardModel& card, const WeekSummaryCardModel::Figures& f) {
        return card.shown() == f.shown && card.meetings() == f.meetings && card.meetingsCaption() == f.meetingsCaption
            && card.mine() == f.mine && card.owed() == f.owed && card.nameHint() == f.nameHint;
    };

    WeekSummaryCardModel card;
    QSignalSpy changed(&card, &WeekSummaryCardModel::changed);
    card.setModel(model.get());
    EXPECT_TRUE(card.deriving()) << "nothing is made during the call";
    // The spy is connected before the model is set, so a signal sent during that call would be
    // counted. The first derivation then signals exactly once.
    EXPECT_EQ(changed.size(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.deriving(); }, 60000));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(same(card, expected()));
    EXPECT_EQ(card.mine(), QStringLiteral("0/2"));
    EXPECT_EQ(card.owed(), QStringLiteral("2"));

    changed.clear();
    // The key takes the meeting's id and the task's text without the dash and the owner's name.
    model->tasks().set(ActionStatus::done, ActionItem::taskKey(QStringLiteral("tue"), QStringLiteral("Escribir el informe")));
    // For Luis, "Pedir factura" turns from owed to his own, and Ana's line turns from own to owed.
    // Had hers not been marked done above, 2 would be owed.
    model->setUserName(QStringLiteral("Luis"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.deriving(); }, 60000));
    // Two changes in a row may end in one signal or more, so only the lower bound is fixed; the
    // figures must match the last state.
    EXPECT_GE(changed.size(), 1);
    EXPECT_TRUE(same(card, expected()));
    EXPECT_EQ(card.owed(), QStringLiteral("1")) << "Marta's alone: Ana's is done";
}

TEST_F(WeekSummaryCardTest, TheCardInBothSchemesAndLanguagesAndNothingWhenEmpty)
{
    registerTasksQml();
    put(QStringLiteral("mon"), local(2026, 3, 2), QStringLiteral("## Tareas\n- [ ] Revisar el código — Marta\n"));
    put(QStringLiteral("tue"), local(2026, 3, 3), QStringLiteral("## Tareas\n- [ ] Pedir factura — Luis\n"));
    start(QString());
    struct Case {
        const char* name;
        bool dark;
        AppLanguage::Value language;
        const char* meetingsCaption;
        const char* owedCaption;
    };
    const std::vector<Case> cases{
        {"week-card-light-es", false, AppLanguage::spanish, "reuniones", "te deben"},
        {"week-card-dark-es", true, AppLanguage::spanish, "reuniones", "te deben"},
        {"week-card-light-en", false, AppLanguage::english, "meetings", "owed to you"},
        {"week-card-dark-en", true, AppLanguage::english, "meetings", "owed to you"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Language, translator and colour scheme are set before the new harness loads the card, so
        // its texts and colours are right from the start.
        AppLanguage::setCurrent(c.language);
        AppLanguage::installTranslator();
        QmlHarness::useColorScheme(c.dark);
        harness = std::make_unique<QmlHarness>();
        ASSERT_TRUE(harness->load(QStringLiteral("qrc:/kavu/tasks/WeekSummaryCard.qml"),
                                  {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())}}, 600))
            << harness->warnings().join(u'\n').toStdString();
        if (c.dark)
            harness->window()->setColor(QColor(30, 30, 30));
        // The texts below show the worker's figures, so the derivation has to end before they are
        // read.
        ASSERT_TRUE(weekCardDerived());
        harness->settle();
        EXPECT_TRUE(harness->root()->isVisible());
        EXPECT_GT(harness->root()->implicitHeight(), 0);
        // No name is set: nothing of the user's, both lines owed.
        EXPECT_EQ(text(QStringLiteral("statValue"), QStringLiteral("meetingsStat")), QStringLiteral("2"));
        EXPECT_EQ(text(QStringLiteral("statCaption"), QStringLiteral("meetingsStat")), QString::fromUtf8(c.meetingsCaption));
        EXPECT_EQ(text(QStringLiteral("statValue"), QStringLiteral("mineStat")), QStringLiteral("–"));
        EXPECT_EQ(text(QStringLiteral("statValue"), QStringLiteral("owedStat")), QStringLiteral("2"));
        EXPECT_EQ(text(QStringLiteral("statCaption"), QStringLiteral("owedStat")), QString::fromUtf8(c.owedCaption));
        EXPECT_TRUE(harness->find(QStringLiteral("cardNameHint"))->isVisible());
        // The three figures share the row equally.
        const qreal w = harness->find(QStringLiteral("meetingsStat"))->width();
        // One unit of tolerance leaves room for rounding when the row is divided.
        EXPECT_NEAR(harness->find(QStringLiteral("owedStat"))->width(), w, 1.0);
        EXPECT_FALSE(harness->grab(QString::fromUtf8(c.name)).isNull());
        EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
    }

    // A week with nothing to report draws nothing and takes no space.
    harness.reset();
    // The harness goes first because its QML was given a plain pointer to the model. The model
    // goes before the folder is removed, so the next start() begins with no meetings.
    model.reset();
    QDir(dataFolder + QStringLiteral("/meetings")).removeRecursively();
    start();
    harness = std::make_unique<QmlHarness>();
    ASSERT_TRUE(harness->load(QStringLiteral("qrc:/kavu/tasks/WeekSummaryCard.qml"),
                              {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())}}, 600));
    ASSERT_TRUE(weekCardDerived());
    harness->settle();
    EXPECT_FALSE(harness->root()->isVisible());
    // Hiding alone is not enough: an implicit height of 0 is what keeps the card from claiming
    // space.
    EXPECT_EQ(harness->root()->implicitHeight(), 0);
}
