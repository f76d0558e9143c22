/*
 * Checks how action items are drawn from meetings: task lines found in the minutes come first,
 * followed by the tasks the user typed, with repeats removed. An item's key comes from its meeting
 * and its folded text, while owner names decide whether two items are the same and whether one
 * belongs to the user. Most tests build meetings with the two helpers and pass them to
 * ActionItem::extract along with the user's name. The app language is global and supplies the
 * default owner, so the fixture sets it before each test. The last tests cover typed text and the
 * stored status texts.
 */
#include "records/ActionItem.h"

#include "foundation/AppLanguage.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

// Without a summary the meeting has no minutes, which is not the same as minutes without tasks:
// extract removes repeats only in the second case. addedTasks is left untouched when the list is
// empty.
Meeting meeting(const QString& id, std::optional<QString> summary, std::vector<AddedTask> added = {})
{
    Meeting m;
    m.id = id;
    m.appName = QStringLiteral("Zoom");
    m.startedAt = QDateTime(QDate(2025, 3, 3), QTime(10, 0), QTimeZone::UTC);
    m.summary = std::move(summary);
    if (!added.empty())
        m.addedTasks = std::move(added);
    return m;
}

// Each call makes a new identifier, so two tasks with the same text can still be told apart.
AddedTask added(const QString& text, std::optional<QString> owner = std::nullopt)
{
    return AddedTask{QUuid::createUuid(), text, std::move(owner), QDateTime(QDate(2025, 3, 4), QTime(9, 0), QTimeZone::UTC)};
}

class ActionItemTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the switch to English in one of them does not reach
    // the next.
    void SetUp() override { AppLanguage::setCurrent(AppLanguage::spanish); }
};

} // namespace

TEST_F(ActionItemTest, TaskLinesGiveTextAndOwner)
{
    // The owner follows the last dash, long or short, that has spaces around it: "Revisar —
    // documento — Ventas" keeps its first dash in the text, and "informe—Ventas" is not split.
    // Bold marks and a final full stop around the owner are dropped, and "sin responsable" counts
    // as no owner.
    struct Case { QString line; QString text; std::optional<QString> owner; };
    const std::vector<Case> cases = {
        {QStringLiteral("- [ ] Revisar — documento — Ventas"), QStringLiteral("Revisar — documento"), QStringLiteral("Ventas")},
        {QStringLiteral("  - [x] Cerrar el trato – **Yo**."), QStringLiteral("Cerrar el trato"), QStringLiteral("Yo")},
        {QStringLiteral("- [ ]Llamar"), QStringLiteral("Llamar"), std::nullopt},
        {QStringLiteral("- [ ] Enviar informe—Ventas"), QStringLiteral("Enviar informe—Ventas"), std::nullopt},
        {QStringLiteral("- [ ] Revisar contrato — sin responsable"), QStringLiteral("Revisar contrato"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto items = ActionItem::extract({meeting(QStringLiteral("m1"), c.line)}, QString());
        ASSERT_EQ(items.size(), 1u) << c.line.toStdString();
        EXPECT_EQ(items[0].text, c.text) << c.line.toStdString();
        EXPECT_EQ(items[0].owner, c.owner) << c.line.toStdString();
        EXPECT_EQ(items[0].key, ActionItem::taskKey(QStringLiteral("m1"), c.text));
        EXPECT_EQ(items[0].addedID, std::nullopt);
    }
}

TEST_F(ActionItemTest, OtherLinesAreNoTasks)
{
    // A task needs a hyphen bullet with a box and some text; an owner alone, or only spaces after
    // the box, is not enough.
    const QString minutes = QStringLiteral("## Tareas\n- Revisar\n* [ ] Llamar\n1. [ ] Enviar\n- [ ] — Ventas\n- [ ]   ");
    EXPECT_TRUE(ActionItem::extract({meeting(QStringLiteral("m1"), minutes)}, QString()).empty());
}

TEST_F(ActionItemTest, EveryLineBreakCharacterSplitsMinutes)
{
    const QString minutes = QStringLiteral("- [ ] Uno\r\n- [ ] Dos\u2028- [ ] Tres\u0085- [ ] Cuatro\u2029- [ ] Cinco\v- [ ] Seis");
    const auto items = ActionItem::extract({meeting(QStringLiteral("m1"), minutes)}, QString());
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[5].text, QStringLiteral("Seis"));
    // \r and \n each end a line, so the pair leaves an empty line between. That does no harm
    // above, as an empty line is no task.
    EXPECT_EQ(minutesLines(QStringLiteral("a\r\nb")), QStringList({"a", "", "b"}));
}

TEST_F(ActionItemTest, KeysFoldCaseAndSpacingButKeepPunctuation)
{
    // The key is the meeting identifier, a bar, and the text in lower case with each run of white
    // space made one space. Accents and punctuation stay, so "Reunión" and "Reunion" are different
    // tasks.
    EXPECT_EQ(ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("Enviar  el INFORME")), QStringLiteral("m1|enviar el informe"));
    EXPECT_EQ(ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("enviar\tel\ninforme")), QStringLiteral("m1|enviar el informe"));
    EXPECT_NE(ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("Enviar el informe.")), QStringLiteral("m1|enviar el informe"));
    EXPECT_NE(ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("Reunión")), ActionItem::taskKey(QStringLiteral("m1"), QStringLiteral("Reunion")));
}

TEST_F(ActionItemTest, DuplicatesInOneMeetingGoByKeyAndOwner)
{
    const QString minutes = QStringLiteral(
        "- [ ] Enviar el informe — Ventas\n"
        "- [ ] enviar  el INFORME — ventas\n"
        "- [ ] Enviar el informe — Legal\n"
        "- [ ] Enviar el informe — Legal\n");
    const auto items = ActionItem::extract({meeting(QStringLiteral("m1"), minutes)}, QString());
    // Four lines give two items: the second repeats the first once case and spacing are folded,
    // and the fourth repeats the third.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].owner, QStringLiteral("Ventas")); // the first line wins
    EXPECT_EQ(items[1].owner, QStringLiteral("Legal"));
    // The key leaves the owner out, so these two share it. id() adds the folded owner and is what
    // tells them apart.
    EXPECT_EQ(items[0].key, items[1].key);
    EXPECT_EQ(items[0].id(), QStringLiteral("m1|enviar el informe|ventas"));

    // The same lines in another meeting are other items.
    const auto two = ActionItem::extract({meeting(QStringLiteral("m1"), minutes), meeting(QStringLiteral("m2"), minutes)}, QString());
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[2].meetingID, QStringLiteral("m2"));
}

TEST_F(ActionItemTest, OwnershipFollowsTheUsersLabels)
{
    const QString minutes = QStringLiteral(
        "- [x] Cerrar — **Yo**.\n"
        "- [ ] Firmar — Equipo Legal (externo)\n"
        "- [ ] Pagar — Equipo\n"
        "- [ ] Llamar\n"
        "- [ ] Enviar — me\n");
    // The user's name is trimmed and lowered before comparing. "Equipo Legal (externo)" matches
    // because a closing parenthesis group is dropped, while "Equipo" does not, since whole names
    // are compared.
    const auto items = ActionItem::extract({meeting(QStringLiteral("m1"), minutes)}, QStringLiteral("  Equipo Legal "));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[0].isMine);
    EXPECT_TRUE(items[1].isMine);
    EXPECT_FALSE(items[2].isMine);
    EXPECT_FALSE(items[3].isMine); // no owner is never the user's
    EXPECT_TRUE(items[4].isMine);

    // "yo" and "me" are both included whatever the app language, so minutes written in the other
    // language still match.
    EXPECT_EQ(ActionItem::myLabels(QStringLiteral(" Ana Pérez\t")), QSet<QString>({"ana pérez", "yo", "me"}));
    EXPECT_EQ(ActionItem::myLabels(QString()), QSet<QString>({"yo", "me"}));
    // A no-break space around the owner or the user's name is still space.
    const auto spaced = ActionItem::extract({meeting(QStringLiteral("m1"), QStringLiteral("\u00A0- [ ] Firmar — Ana\u00A0\n"))},
                                            QStringLiteral("Ana\u202F"));
    ASSERT_EQ(spaced.size(), 1u);
    EXPECT_TRUE(spaced[0].isMine);
    EXPECT_EQ(ActionItem::myLabels(QStringLiteral("\u00A0Ana\u2007")), QSet<QString>({"ana", "yo", "me"}));
    EXPECT_EQ(ActionItem::ownerName(QStringLiteral("Equipo Legal (externo)  ")), QStringLiteral("equipo legal"));
    // Only parentheses at the very end are removed; here more text follows them.
    EXPECT_EQ(ActionItem::ownerName(QStringLiteral("Ana (Ventas) y Luis")), QStringLiteral("ana (ventas) y luis"));
}

TEST_F(ActionItemTest, AddedTasksAfterTheMinutesAndDeduplicated)
{
    const AddedTask repeat = added(QStringLiteral("ENVIAR el  informe"), QStringLiteral("ventas"));
    const AddedTask mine = added(QStringLiteral("Llamar al proveedor"));
    const QString minutes = QStringLiteral("- [ ] Enviar el informe — Ventas\n- [ ] Llamar al proveedor");
    // repeat matches the first minutes line in folded text and owner, so it goes. mine has the
    // text of the second line, but that line has no owner and the typed task gets "Yo", so both
    // stay.
    const auto items = ActionItem::extract({meeting(QStringLiteral("m1"), minutes, {mine, repeat})}, QString());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, QStringLiteral("Enviar el informe"));
    EXPECT_EQ(items[1].text, QStringLiteral("Llamar al proveedor"));
    EXPECT_EQ(items[1].owner, std::nullopt);
    EXPECT_FALSE(items[1].isMine);
    // The typed one: owner "Yo", the user's, sharing the minutes line's key.
    EXPECT_EQ(items[2].owner, QStringLiteral("Yo"));
    EXPECT_TRUE(items[2].isMine);
    EXPECT_EQ(items[2].key, items[1].key);
    EXPECT_EQ(items[2].addedID, mine.id);
}

TEST_F(ActionItemTest, AddedTaskOwnerDefaultsToTheUserOrTheLanguagesWord)
{
    const Meeting m = meeting(QStringLiteral("m1"), std::nullopt, {added(QStringLiteral("Llamar"))});
    // The name is taken over as given, spaces included; trimming happens only when owners are
    // compared.
    EXPECT_EQ(ActionItem::extract({m}, QStringLiteral(" Ana ")).at(0).owner, QStringLiteral(" Ana "));
    EXPECT_EQ(ActionItem::extract({m}, QString()).at(0).owner, QStringLiteral("Yo"));
    AppLanguage::setCurrent(AppLanguage::english);
    EXPECT_EQ(ActionItem::extract({m}, QString()).at(0).owner, QStringLiteral("Me"));
    EXPECT_TRUE(ActionItem::extract({m}, QString()).at(0).isMine);
}

TEST_F(ActionItemTest, MeetingWithoutMinutesListsEveryAddedTask)
{
    const AddedTask a = added(QStringLiteral("Llamar"));
    // Same text, owner and time as a, with only the identifier differing.
    const AddedTask b{QUuid::createUuid(), a.text, a.owner, a.createdAt};
    Meeting m = meeting(QStringLiteral("m1"), std::nullopt, {a, b});
    m.autoTitle = QStringLiteral("Revisión");
    const auto items = ActionItem::extract({m}, QString());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].meetingTitle, QStringLiteral("Revisión"));
    EXPECT_EQ(items[0].meetingDate, m.startedAt);

    // With minutes that hold no task line, the repeat goes.
    m.summary = QStringLiteral("Sin tareas.");
    EXPECT_EQ(ActionItem::extract({m}, QString()).size(), 1u);
}

TEST_F(ActionItemTest, TaskOfNoMeetingIsKeyedByItsIdentifier)
{
    const AddedTask task = added(QStringLiteral("Pagar"));
    const auto items = ActionItem::extract({meeting(QString(), std::nullopt, {task})}, QString());
    ASSERT_EQ(items.size(), 1u);
    // Without a meeting identifier the key uses the task's own UUID, in upper case and without
    // braces, so two such tasks never share a key through equal text.
    EXPECT_EQ(items[0].key, QStringLiteral("own|") + task.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(ActionItemTest, TypedTextBecomesATask)
{
    struct Case { QString typed; QString text; std::optional<QString> owner; };
    // Typed text follows the same owner rule as the minutes, with "nadie" as another word for no
    // owner. "— Ventas" has nothing before the dash, so it stays whole as the text.
    const std::vector<Case> cases = {
        {QStringLiteral("Enviar la propuesta — Equipo Legal"), QStringLiteral("Enviar la propuesta"), QStringLiteral("Equipo Legal")},
        {QStringLiteral("  Llamar al proveedor\n"), QStringLiteral("Llamar al proveedor"), std::nullopt},
        {QStringLiteral("Revisar contrato – nadie"), QStringLiteral("Revisar contrato"), std::nullopt},
        {QStringLiteral("— Ventas"), QStringLiteral("— Ventas"), std::nullopt},
    };
    // A clock that stands still lets createdAt be compared exactly.
    const FixedClock clock(QDateTime(QDate(2025, 5, 1), QTime(8, 0), QTimeZone::UTC));
    for (const Case& c : cases) {
        const auto task = addedTaskFromTyped(c.typed, clock);
        ASSERT_TRUE(task) << c.typed.toStdString();
        EXPECT_EQ(task->text, c.text);
        EXPECT_EQ(task->owner, c.owner);
        EXPECT_EQ(task->createdAt, clock.now());
        EXPECT_FALSE(task->id.isNull());
    }
    EXPECT_EQ(addedTaskFromTyped(QStringLiteral(" \n\t "), clock), std::nullopt);
}

TEST(ActionStatusText, ReadsOnlyTheThreeTexts)
{
    for (ActionStatus s : {ActionStatus::open, ActionStatus::done, ActionStatus::dismissed})
        EXPECT_EQ(actionStatusFromText(actionStatusText(s)), s);
    EXPECT_EQ(actionStatusFromText(QStringLiteral("archived")), std::nullopt);
    // Reading is case-sensitive, so a capitalised status is refused like an unknown one.
    EXPECT_EQ(actionStatusFromText(QStringLiteral("Done")), std::nullopt);
}
