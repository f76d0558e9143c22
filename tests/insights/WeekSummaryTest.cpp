/*
 * Checks how the summary of a week is built from meetings, the tasks written in their minutes and
 * the task store: which week counts, which tasks are the user's own and which are owed by others.
 * A test fills the list of meetings, changes task states in the store and then calls make(), which
 * works from both anew. States are set through a key made of meeting id and task text, so the text
 * must match the minutes. The last test needs no store and groups hand-built items by owner.
 */
#include "insights/WeekSummary.h"

#include "SearchFixtures.h"
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "platform/FakeLanguageServices.h"
#include "records/TaskStore.h"
#include "support/RecordingTelemetry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kavu;
using kavu::test::local;

namespace {

// Friday 2025-03-14, 16:00 local; the week began on Monday the 10th.
const QDateTime kFriday = local(2025, 3, 14, 16, 0);

// The minutes go in as the summary, where each "- [ ] text — owner" line is a task; the owner may
// be left out.
Meeting meeting(const QString& id, const QDateTime& start, const QString& minutes)
{
    Meeting m;
    m.id = id;
    m.title = id;
    m.appName = QStringLiteral("Zoom");
    m.startedAt = start;
    m.summary = minutes;
    return m;
}

QStringList texts(const std::vector<ActionItem>& items)
{
    QStringList out;
    for (const ActionItem& item : items)
        out << item.text;
    return out;
}

class WeekSummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current language is not part of the fixture, so it is set here rather than left as
        // an earlier test had it.
        AppLanguage::setCurrent(AppLanguage::spanish);
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
        tasks = std::make_unique<TaskStore>(telemetry, dir.path(), *settings, clock);
    }

    // The moment is passed in apart from the store's clock, which stays at kFriday, so a test can
    // ask for another week with the same store. Tasks under the name given here count as the
    // user's own, as those of "Yo" do.
    WeekSummary make(const QDateTime& now = kFriday)
    {
        return WeekSummary::make(meetings, *tasks, QStringLiteral("Ana Ruiz"), now, language);
    }

    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    test::RecordingTelemetry telemetry;
    FixedClock clock{kFriday};
    FakeLanguageServices language;
    std::unique_ptr<TaskStore> tasks;
    std::vector<Meeting> meetings;
};

} // namespace

// The week runs from Monday 00:00, included, up to the given moment. Seen from Friday 16:00, the
// meeting at Monday midnight counts, while the one on Sunday at 23:30 and the one a minute ahead
// at 16:01 do not.
TEST_F(WeekSummaryTest, WeekStartsOnMondayAndASundayMeetingEndsTheWeekBefore)
{
    meetings = {
        meeting(QStringLiteral("sunday"), local(2025, 3, 9, 23, 30), QStringLiteral("- [ ] Cerrar el acta — Yo")),
        meeting(QStringLiteral("monday"), local(2025, 3, 10, 0, 0), QStringLiteral("- [ ] Preparar la demo — Yo")),
        meeting(QStringLiteral("after"), local(2025, 3, 14, 16, 1), QStringLiteral("- [ ] Llamar al banco — Yo")),
    };
    const WeekSummary summary = make();
    EXPECT_EQ(summary.start, local(2025, 3, 10));
    EXPECT_EQ(summary.meetingCount, 1);
    EXPECT_EQ(texts(summary.mine), QStringList{QStringLiteral("Preparar la demo")});

    // On the Sunday itself the week is the one that ends that day.
    const WeekSummary sunday = make(local(2025, 3, 9, 23, 45));
    EXPECT_EQ(sunday.start, local(2025, 3, 3));
    // At 23:45 the Monday meeting is still 15 minutes ahead, so only the one at 23:30 counts.
    EXPECT_EQ(sunday.meetingCount, 1);
    EXPECT_EQ(texts(sunday.mine), QStringList{QStringLiteral("Cerrar el acta")});
}

// A dismissed task leaves the list, while a done one stays and is counted in mineDone. A task in
// the minutes without an owner goes to neither list, whereas a typed task without an owner is the
// user's own.
TEST_F(WeekSummaryTest, DismissedMineLeaveDoneCountAndOthersStayOut)
{
    meetings = {meeting(QStringLiteral("m1"), local(2025, 3, 11, 10, 0),
                        QStringLiteral("- [ ] Preparar la demo — Yo\n- [ ] Revisar el contrato — Ana Ruiz\n"
                                       "- [ ] Cerrar el acta — yo\n- [ ] Enviar las cifras — Luis\n- [ ] Pedir sala"))};
    tasks->set(ActionStatus::dismissed, ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("Revisar el contrato")));
    tasks->set(ActionStatus::done, ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("Cerrar el acta")));
    // A typed task of this week counts too; one typed last week does not.
    tasks->appendOwn(AddedTask{QUuid::createUuid(), QStringLiteral("Renovar el pasaporte"), std::nullopt,
                               local(2025, 3, 12, 9, 0)});
    tasks->appendOwn(AddedTask{QUuid::createUuid(), QStringLiteral("Pagar la cuota"), std::nullopt,
                               local(2025, 3, 7, 9, 0)});

    const WeekSummary summary = make();
    EXPECT_EQ(texts(summary.mine), (QStringList{QStringLiteral("Preparar la demo"), QStringLiteral("Cerrar el acta"),
                                                QStringLiteral("Renovar el pasaporte")}));
    EXPECT_EQ(summary.mineDone, 1);
    EXPECT_EQ(texts(summary.owed), QStringList{QStringLiteral("Enviar las cifras")});
}

// A task is owed if it is open and has an owner other than the user. Of the four in "new" only the
// first qualifies: the others have no owner, are done or are the user's own.
TEST_F(WeekSummaryTest, OwedKeepsThirtyDaysOfOpenItemsOfOthersNewestFirst)
{
    // 30 days of 86,400 seconds. A meeting exactly at the cut-off counts; one a second earlier
    // does not.
    const QDateTime cutOff = kFriday.addSecs(-2'592'000);
    meetings = {
        meeting(QStringLiteral("old"), cutOff.addSecs(-1), QStringLiteral("- [ ] Mandar el presupuesto — Luis")),
        meeting(QStringLiteral("edge"), cutOff, QStringLiteral("- [ ] Revisar la factura — Luis")),
        meeting(QStringLiteral("new"), local(2025, 3, 12, 10, 0),
                QStringLiteral("- [ ] Enviar las cifras — Marta\n- [ ] Pedir sala\n- [ ] Firmar el acuerdo — Pablo\n"
                               "- [ ] Cerrar el acta — Yo")),
        meeting(QStringLiteral("later"), kFriday.addDays(2), QStringLiteral("- [ ] Traer el proyector — Eva")),
    };
    tasks->set(ActionStatus::done, ActionItem::taskKey(QStringLiteral("new"), QStringLiteral("Firmar el acuerdo")));
    const WeekSummary summary = make();
    // The cut-off has no upper bound: a meeting after the moment still counts.
    EXPECT_EQ(texts(summary.owed), (QStringList{QStringLiteral("Traer el proyector"), QStringLiteral("Enviar las cifras"),
                                                QStringLiteral("Revisar la factura")}));
}

// The same task for the same owner in two meetings gives one item, taken from the newer meeting.
// The older one lies before this week but within the 30 days, so without the merging it would be
// listed too.
TEST_F(WeekSummaryTest, NearDuplicatesOwedCountOnce)
{
    meetings = {
        meeting(QStringLiteral("m1"), local(2025, 3, 3, 10, 0), QStringLiteral("- [ ] Enviar el informe — Luis")),
        meeting(QStringLiteral("m2"), local(2025, 3, 10, 10, 0), QStringLiteral("- [ ] Enviar el informe — Luis")),
    };
    const WeekSummary summary = make();
    ASSERT_EQ(summary.owed.size(), 1u);
    EXPECT_EQ(summary.owed[0].meetingID, QStringLiteral("m2"));

    // Marked as different by the user: two items.
    tasks->markNotSame(ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("Enviar el informe")),
                       ActionItem::taskKey(QStringLiteral("m2"), QStringLiteral("Enviar el informe")));
    EXPECT_EQ(make().owed.size(), 2u);
}

// Owners match by the text before the bracket, trimmed and regardless of case. A group takes the
// spelling of its first item, and groups stand in order of first appearance: "Marta (ventas)" then
// "marta" gives "Marta", the reverse gives "marta".
TEST(WeekSummaryPeople, OwnersGroupByNameBeforeTheBracket)
{
    const auto item = [](const QString& text, const QString& owner) {
        ActionItem i;
        i.text = text;
        i.owner = owner;
        return i;
    };
    struct Case {
        std::vector<std::pair<QString, QString>> owed; // text, owner
        std::vector<std::pair<QString, QStringList>> people;
    };
    // An empty owner forms a group of its own, and an owner that opens with a bracket still gets a
    // label instead of joining that group.
    const std::vector<Case> cases = {
        {{{"a", "Marta (ventas)"}, {"b", "Luis"}, {"c", "marta"}},
         {{"Marta", {"a", "c"}}, {"Luis", {"b"}}}},
        {{{"a", "marta"}, {"b", "Marta (ventas)"}}, {{"marta", {"a", "b"}}}},
        {{{"a", " \tPablo  ( externo)"}, {"b", "(("}, {"c", ""}, {"d", "(Eva)"}},
         {{"Pablo", {"a"}}, {"((", {"b"}}, {"", {"c"}}, {"Eva)", {"d"}}}},
    };
    for (const Case& c : cases) {
        WeekSummary summary;
        for (const auto& [text, owner] : c.owed)
            summary.owed.push_back(item(text, owner));
        const auto people = summary.owedByPerson();
        ASSERT_EQ(people.size(), c.people.size());
        for (std::size_t i = 0; i < people.size(); ++i) {
            EXPECT_EQ(people[i].owner, c.people[i].first);
            EXPECT_EQ(texts(people[i].items), c.people[i].second);
        }
    }
}
