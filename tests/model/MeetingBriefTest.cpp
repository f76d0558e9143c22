/*
 * Checks how a brief sums up the to-dos left open by earlier meetings: the line of counts, the
 * split by owner, how many meetings a to-do has outlasted, and the joining of repeated ones.
 * Everything is built in memory with the helpers below, without a store. The merge yields the
 * heads to show and, under each head's id, its older copies; copies and sessionsOpen rely on that
 * same pairing, together with the list of earlier meetings.
 */
#include "model/MeetingBrief.h"

#include "foundation/AppLanguage.h"
#include "records/TaskGrouping.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

// A fixed date in UTC, so that days counted back from it do not depend on the machine's clock or
// zone.
const QDateTime kBase(QDate(2025, 3, 3), QTime(10, 0), QTimeZone::UTC);

// The key comes from the meeting and the text, so items of one meeting need different texts to be
// told apart. Whether an item is mine is passed in and not deduced from the owner's name.
ActionItem item(const QString& meetingID, const QString& text, std::optional<QString> owner, int daysAgo,
                bool mine = false)
{
    ActionItem i;
    i.meetingID = meetingID;
    i.key = ActionItem::taskKey(meetingID, text);
    i.text = text;
    i.owner = std::move(owner);
    i.meetingDate = kBase.addDays(-daysAgo);
    i.isMine = mine;
    return i;
}

Meeting meeting(const QString& id, int daysAgo)
{
    Meeting m;
    m.id = id;
    m.startedAt = kBase.addDays(-daysAgo);
    return m;
}

QStringList ids(const std::vector<ActionItem>& items)
{
    QStringList out;
    for (const ActionItem& i : items)
        out << i.id();
    return out;
}

class MeetingBriefTest : public ::testing::Test {
protected:
    void SetUp() override { AppLanguage::setCurrent(AppLanguage::spanish); }
};

} // namespace

TEST_F(MeetingBriefTest, CountsLineJoinsTheOwnersParts)
{
    struct Case { int mine; int owed; int unassigned; QString line; };
    // A part whose count is zero is left out together with its separator, and "pendiente" turns
    // plural from 2 on. With nothing open the line is empty.
    const std::vector<Case> cases = {
        {1, 2, 0, QStringLiteral("Debes 1 pendiente · Te deben 2")},
        {3, 0, 1, QStringLiteral("Debes 3 pendientes · 1 sin responsable")},
        {0, 0, 2, QStringLiteral("2 sin responsable")},
        {0, 1, 0, QStringLiteral("Te deben 1")},
        {2, 1, 1, QStringLiteral("Debes 2 pendientes · Te deben 1 · 1 sin responsable")},
        {0, 0, 0, QString()},
    };
    for (const Case& c : cases) {
        MeetingBrief brief;
        // Runs on through the three loops to keep every text distinct: the first row gives "mía
        // 1", "suya 2" and "suya 3".
        int n = 0;
        for (int i = 0; i < c.mine; ++i)
            brief.open.push_back(item(QStringLiteral("m"), QStringLiteral("mía %1").arg(++n), QStringLiteral("Yo"), 0, true));
        for (int i = 0; i < c.owed; ++i)
            brief.open.push_back(item(QStringLiteral("m"), QStringLiteral("suya %1").arg(++n), QStringLiteral("Luis"), 0));
        for (int i = 0; i < c.unassigned; ++i)
            brief.open.push_back(item(QStringLiteral("m"), QStringLiteral("nadie %1").arg(++n), std::nullopt, 0));
        EXPECT_EQ(brief.countsLine(), c.line) << c.mine << c.owed << c.unassigned;
    }
}

TEST_F(MeetingBriefTest, OwnerListsPartitionOpenAndAnEmptyOwnerIsOwed)
{
    MeetingBrief brief;
    brief.open = {
        item(QStringLiteral("m1"), QStringLiteral("a"), std::nullopt, 0),
        item(QStringLiteral("m1"), QStringLiteral("b"), QStringLiteral("Yo"), 0, true),
        item(QStringLiteral("m1"), QStringLiteral("c"), QString(), 0),
        item(QStringLiteral("m1"), QStringLiteral("d"), QStringLiteral("Luis"), 0),
        item(QStringLiteral("m1"), QStringLiteral("e"), std::nullopt, 0, true),
    };
    // The last item has no owner but is marked as mine, and the mark wins. An owner that is an
    // empty string still counts as an owner, so "c" is owed; only a missing one is unassigned.
    // Each of the five lands in exactly one list: 2 + 2 + 1.
    EXPECT_EQ(ids(brief.mine()), (QStringList{brief.open[1].id(), brief.open[4].id()}));
    EXPECT_EQ(ids(brief.owed()), (QStringList{brief.open[2].id(), brief.open[3].id()}));
    EXPECT_EQ(ids(brief.unassigned()), QStringList{brief.open[0].id()});
    EXPECT_EQ(brief.countsLine(), QStringLiteral("Debes 2 pendientes · Te deben 2 · 1 sin responsable"));
}

TEST_F(MeetingBriefTest, CopiesAndSessionsOpenCountLaterMeetings)
{
    MeetingBrief brief;
    // Newest first, a week apart.
    brief.earlier = {meeting(QStringLiteral("m3"), 0), meeting(QStringLiteral("m2"), 7), meeting(QStringLiteral("m1"), 14)};
    const ActionItem alone = item(QStringLiteral("m2"), QStringLiteral("Llamar"), std::nullopt, 7);
    const ActionItem head = item(QStringLiteral("m3"), QStringLiteral("Enviar"), QStringLiteral("Luis"), 0);
    const ActionItem fresh = item(QStringLiteral("m3"), QStringLiteral("Nuevo"), QStringLiteral("Luis"), 0);
    const ActionItem oldest = item(QStringLiteral("m1"), QStringLiteral("Enviar"), QStringLiteral("Luis"), 14);
    brief.open = {head, alone, fresh};
    // Keyed by the id of the head, which is not repeated in its own list; copies puts it in front.
    brief.repeats[head.id()] = {oldest};

    EXPECT_EQ(brief.copies(alone), std::vector<ActionItem>{alone});
    EXPECT_EQ(brief.copies(head), (std::vector<ActionItem>{head, oldest}));
    // The count is of earlier meetings held after the oldest copy. Nothing follows m3, so 0; m3
    // follows m2, so 1; the head also has a copy in m1, which m2 and m3 follow, so 2. Judged by
    // its own date alone the head would give 0.
    EXPECT_EQ(brief.sessionsOpen(fresh), 0);
    EXPECT_EQ(brief.sessionsOpen(alone), 1);
    EXPECT_EQ(brief.sessionsOpen(head), 2);
}

TEST_F(MeetingBriefTest, MergedJoinsHeadsDifferingOnlyInCase)
{
    EXPECT_TRUE(MeetingBrief::merged({}, {}, {}).open.empty());
    EXPECT_TRUE(MeetingBrief::merged({}, {}, {}).repeats.empty());

    // Four copies of one to-do; the user split them into two pairs, so the
    // grouping gives two groups whose heads differ only in letter case.
    const ActionItem a1 = item(QStringLiteral("m4"), QStringLiteral("Enviar el informe"), QStringLiteral("Luis"), 0);
    const ActionItem a2 = item(QStringLiteral("m3"), QStringLiteral("Enviar el informe"), QStringLiteral("Luis"), 7);
    const ActionItem b1 = item(QStringLiteral("m2"), QStringLiteral("ENVIAR EL INFORME"), QStringLiteral("LUIS"), 14);
    const ActionItem b2 = item(QStringLiteral("m1"), QStringLiteral("Enviar el informe"), QStringLiteral("Luis"), 21);
    // The same text owed by someone else stays its own item.
    const ActionItem other = item(QStringLiteral("m2"), QStringLiteral("Enviar el informe"), QStringLiteral("Marta"), 14);
    // Every a is kept apart from every b, four pairs in all, and the loop further down also
    // separates the four copies from Marta's item.
    QSet<QString> notSame;
    for (const ActionItem& a : {a1, a2})
        for (const ActionItem& b : {b1, b2})
            notSame.insert(TaskGrouping::pairKey(a.key, b.key));
    QSet<QString> sameAs{TaskGrouping::pairKey(a1.key, a2.key), TaskGrouping::pairKey(b1.key, b2.key)};
    for (const ActionItem& x : {a1, a2, b1, b2})
        notSame.insert(TaskGrouping::pairKey(x.key, other.key));

    // Grouping leaves {a1, a2}, {b1, b2} and {other}. The heads a1 and b1 match once case is
    // ignored, in text and in owner, so the second group moves under the first, head included.
    const MeetingBrief::Merged merged = MeetingBrief::merged({a1, a2, b1, b2, other}, notSame, sameAs);
    EXPECT_EQ(ids(merged.open), (QStringList{a1.id(), other.id()}));
    // Marta's item has no copies and therefore no entry, so a lookup by head id has to allow for a
    // missing one.
    ASSERT_EQ(merged.repeats.size(), 1u);
    ASSERT_TRUE(merged.repeats.contains(a1.id()));
    // The order stays newest first: 7, 14 and 21 days back.
    EXPECT_EQ(merged.repeats.at(a1.id()), (std::vector<ActionItem>{a2, b1, b2}));
}
