/*
 * Checks the work on either side of a model call without making one: choosing the to-dos to list,
 * wording the prompts, and turning a free-form reply into pairs or contexts. Numbers in a prompt
 * are positions in a list and a reply points back at them, so the reply has to be read against the
 * same list in the same order. Malformed replies are expected to give an empty result, not an
 * error. The last test alone needs the store, since it picks to-dos from saved meetings and their
 * states.
 */
#include "model/TaskPasses.h"

#include "StoreFixture.h"
#include "foundation/AppLanguage.h"

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

// Items 0 and 1 belong to "new", the rest to "old". Keys differ by number, so a pair of keys tells
// exactly which items were joined; items(5) makes 4 the highest valid index.
std::vector<ActionItem> items(int count)
{
    std::vector<ActionItem> list;
    for (int i = 0; i < count; ++i) {
        ActionItem item;
        item.key = QStringLiteral("m|tarea %1").arg(i);
        item.meetingID = i < 2 ? QStringLiteral("new") : QStringLiteral("old");
        item.text = QStringLiteral("Tarea %1").arg(i);
        list.push_back(item);
    }
    return list;
}

// Goes through pairKey, so the order of a and b does not matter: the reply [4, 1] matches
// pair(list, 1, 4).
QString pair(const std::vector<ActionItem>& list, int a, int b)
{
    return TaskPasses::pairKey(list[static_cast<std::size_t>(a)].key, list[static_cast<std::size_t>(b)].key);
}

} // namespace

// Prose on either side of the JSON is allowed, but an opening brace must have a closing one after
// it. "}{" has both in the wrong order and must not be cut into a piece of negative length.
TEST(TaskPassesReplies, SamePairsOnATableOfReplies)
{
    const auto list = items(5);
    struct Case {
        const char* reply;
        // When set, a pair is kept if at least one of its keys is in the set: with items 0 and 1
        // required, 0-4 stays and 2-3 goes. nullopt applies no such filter.
        std::optional<QSet<QString>> required;
        QSet<QString> pairs;
    };
    const QSet<QString> newKeys{list[0].key, list[1].key};
    // A group stands for all pairs within it, so [0, 2, 3] gives 0-2, 0-3 and 2-3. Indexes out of
    // range are dropped singly: [0, -1, 5, 2] still gives 0-2, while [0, 9] has one item left and
    // [3, 3] repeats one, so neither makes a pair.
    const std::vector<Case> cases = {
        {R"({"same": [[0, 2, 3]]})", std::nullopt, {pair(list, 0, 2), pair(list, 0, 3), pair(list, 2, 3)}},
        {R"(Aquí está: {"same": [[4, 1]]} ¡listo!)", std::nullopt, {pair(list, 1, 4)}},
        {R"({"same": [[0, 9]]})", std::nullopt, {}},
        {R"({"same": [[3, 3]]})", std::nullopt, {}},
        {R"({"same": [[0, -1, 5, 2]]})", std::nullopt, {pair(list, 0, 2)}},
        {R"({"same": [[2, 3], [0, 4]]})", newKeys, {pair(list, 0, 4)}},
        {R"({"same": [[2, 3]]})", std::nullopt, {pair(list, 2, 3)}},
        {R"({"same": []})", std::nullopt, {}},
        {R"(} nada {"same": [[0, 1]])", std::nullopt, {}},
        {R"(}{)", std::nullopt, {}},
        {R"({"same": [[0, 1.5]]})", std::nullopt, {}},
        {R"({"same": [[0, "1"]]})", std::nullopt, {}},
        {R"({"same": [0, 1]})", std::nullopt, {}},
        {R"({"otro": [[0, 1]]})", std::nullopt, {}},
        {R"(sin json)", std::nullopt, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskPasses::samePairs(QString::fromUtf8(c.reply), list, c.required), c.pairs) << c.reply;
}

TEST(TaskPassesReplies, PairKeyIsOrderedAndJoinedByTheArrow)
{
    // Both orders must give one key, because pairs are kept in a set and looked up by this text.
    EXPECT_EQ(TaskPasses::pairKey(QStringLiteral("b"), QStringLiteral("a")), QStringLiteral("a⇄b"));
    EXPECT_EQ(TaskPasses::pairKey(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a⇄b"));
}

TEST(TaskPassesReplies, TaskContextsOnATableOfReplies)
{
    const QStringList texts{QStringLiteral("Enviar el informe"), QStringLiteral("Llamar a Rosa")};
    const QString first = TaskContext::key(texts[0]);
    const QString second = TaskContext::key(texts[1]);
    const QString long400(400, u'x');

    // Two of the five entries survive. Index 2 is past the last text, 1.5 is not a whole number,
    // and the blank context is skipped, so it does not replace the earlier one for index 0. Spaces
    // around a context are trimmed.
    auto contexts = TaskPasses::taskContexts(
        QStringLiteral(R"(Claro: {"items": [{"i": 0, "context": "  Lo pidió Ana.  ", "at": 123.5},
                                      {"i": 1, "context": "Por el presupuesto", "at": null},
                                      {"i": 2, "context": "fuera", "at": 1},
                                      {"i": 1.5, "context": "medio", "at": 1},
                                      {"i": 0, "context": "   ", "at": 9}]} fin)"),
        texts);
    // Checked before the lookups, since operator[] on a map would add a missing key instead of
    // failing.
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[first].context, QStringLiteral("Lo pidió Ana."));
    EXPECT_EQ(contexts[first].at, 123.5);
    EXPECT_EQ(contexts[second].context, QStringLiteral("Por el presupuesto"));
    EXPECT_EQ(contexts[second].at, std::nullopt);

    // Both entries are for index 0 and the later one wins. Its 400 characters are cut to 300, and
    // having no "at" it is stored without a time.
    contexts = TaskPasses::taskContexts(
        QStringLiteral(R"({"items": [{"i": 0, "context": "antes", "at": "10"}, {"i": 0, "context": ")") + long400
            + QStringLiteral(R"("}]})"),
        texts);
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[first].context, QString(300, u'x'));
    EXPECT_EQ(contexts[first].at, std::nullopt);

    // The last reply has a good entry beside a bare number, and the whole reply is refused for it;
    // a bad index, as above, costs just its own entry.
    for (const char* unusable : {R"({"items": {"i": 0}})", R"(}{"items": [])", R"(nothing)",
                                 R"({"items": [{"i": 0, "context": "a"}, 3]})"})
        EXPECT_TRUE(TaskPasses::taskContexts(QString::fromUtf8(unusable), texts).empty()) << unusable;
}

TEST(TaskPassesPrompts, LinksListNumbersMarksAndSources)
{
    // The app is in Spanish, yet the links prompt and its dates are expected in English.
    AppLanguage::setCurrent(AppLanguage::spanish);
    ActionItem a;
    a.key = QStringLiteral("m1|enviar");
    a.meetingID = QStringLiteral("m1");
    a.meetingTitle = QStringLiteral("Semanal");
    a.meetingDate = utc(2025, 3, 3);
    a.text = QStringLiteral("Enviar");
    a.owner = QStringLiteral("Ana");
    // No meeting and no owner are set, which the prompt words as "added by the user" and "owner:
    // none". The date is not shown for such a to-do.
    ActionItem own;
    own.key = QStringLiteral("own");
    own.text = QStringLiteral("Comprar");
    own.meetingDate = utc(2025, 3, 2);

    const auto withMeeting = TaskPasses::linksPrompt({a, own}, QStringLiteral("m1"));
    EXPECT_EQ(withMeeting.user, QStringLiteral("[0] NEW Enviar — owner: Ana (Semanal, Mar 3)\n"
                                               "[1] Comprar — owner: none (added by the user)"));
    // The text spans the neighbouring sentences, so the line breaks around the optional NEW
    // sentence are checked too. Without a meeting that sentence leaves an empty line in its place,
    // as the last expectation shows.
    EXPECT_TRUE(withMeeting.system.contains(
        QStringLiteral("leave them apart.\nOnly report groups that include at least one task marked NEW.\nReply")));

    const auto anywhere = TaskPasses::linksPrompt({a, own}, std::nullopt);
    EXPECT_TRUE(anywhere.user.startsWith(QStringLiteral("[0] Enviar")));
    EXPECT_FALSE(anywhere.system.contains(QStringLiteral("NEW")));
    EXPECT_TRUE(anywhere.system.contains(QStringLiteral("leave them apart.\n\nReply with JSON only, no prose:")));
}

TEST(TaskPassesPrompts, ContextTextsTakeTasksAndToConfirmBulletsOnce)
{
    // Checkbox lines count whether ticked or not, unless blank. Plain bullets count under the
    // to-confirm headings of either language, so "Un punto suelto" and "No es tarea" are left out.
    // The second "enviar   el informe" differs from the first just in case, spacing and owner, so
    // it is a duplicate and the first spelling is kept.
    const QString minutes = QStringLiteral(
        "## Resumen\n- Un punto suelto\n## Tareas\n  - [ ] Enviar el informe — Ana\n- [x] Llamar a Rosa\n"
        "- [ ]   \n- [ ] enviar   el informe — Luis\n## Por confirmar\n- Fecha del viaje — Rosa\n"
        "texto\n## To confirm\n- Budget\n## Otra\n- No es tarea");
    EXPECT_EQ(TaskPasses::contextTexts(minutes),
              (QStringList{QStringLiteral("Enviar el informe — Ana"), QStringLiteral("Llamar a Rosa"),
                           QStringLiteral("Fecha del viaje — Rosa"), QStringLiteral("Budget")}));
}

TEST(TaskPassesPrompts, ContextPromptLanguageAndTranscriptCut)
{
    // The language asked for follows the minutes: English with "## Summary", Spanish once they are
    // replaced further down.
    Meeting meeting = makeMeeting(QStringLiteral("m"), utc(2025, 3, 3), QStringLiteral("## Summary\n- [ ] Send"));
    const QString words(1000, u'a');
    // 400 lines of over 1,000 characters each, more than 400,000 in all, so the transcript has to
    // be cut.
    for (int i = 0; i < 400; ++i)
        meeting.transcript.push_back({Speaker::person(1), i * 2.7, i * 2.7 + 1, words});
    const auto prompt = TaskPasses::contextPrompt({QStringLiteral("Send")}, meeting);
    EXPECT_TRUE(prompt.system.contains(QStringLiteral("Write it in English. Also give")));
    EXPECT_TRUE(prompt.user.startsWith(QStringLiteral("TO-DOS:\n[0] Send\n\nTRANSCRIPT (seconds in brackets):\n[0] ")));
    const QString material = TaskPasses::transcriptMaterial(meeting);
    // The line that crosses the limit stays; none after it.
    EXPECT_GT(material.size(), TaskPasses::transcriptLimit);
    // The search starts before the final newline and so finds the end of the last line but one.
    // Adding 1 gives the length of everything before the last line, which must still be within the
    // limit.
    EXPECT_LE(material.lastIndexOf(u'\n', material.size() - 2) + 1, TaskPasses::transcriptLimit);
    EXPECT_LT(material.count(u'\n'), 400);
    EXPECT_TRUE(prompt.user.endsWith(material));

    meeting.summary = QStringLiteral("## Resumen\n- [ ] Enviar");
    EXPECT_TRUE(TaskPasses::contextPrompt({QStringLiteral("Enviar")}, meeting)
                    .system.contains(QStringLiteral("Write it in Spanish.")));
}

class TaskPassesItems : public StoreFixture {};

TEST_F(TaskPassesItems, OpenToDosWithinTwoWeeksNewestFirstAtMost150)
{
    const QDateTime anchor = clock.now();
    // "day" counts steps of twelve hours, so the oldest meeting, d19, is nine and a half days
    // back. All twenty are inside the two weeks, and what cuts the list is the cap.
    for (int day = 0; day < 20; ++day) {
        QString minutes = QStringLiteral("## Tareas\n");
        for (int n = 0; n < 10; ++n)
            minutes += QStringLiteral("- [ ] Tarea %1 del día %2\n").arg(n).arg(day);
        write(makeMeeting(QStringLiteral("d%1").arg(day), anchor.addSecs(-day * 3600 * 12), minutes));
    }
    write(makeMeeting(QStringLiteral("lejos"), anchor.addDays(-15), QStringLiteral("- [ ] Antigua")));
    // The window reaches both ways and includes its end: exactly 14 days ahead is in, 15 days back
    // is out.
    write(makeMeeting(QStringLiteral("pronto"), anchor.addDays(14), QStringLiteral("- [ ] Futura")));
    load();
    // Leaves nine open to-dos in d0, which is why "Tarea 1" comes right after the future one.
    tasks->set(ActionStatus::done, ActionItem::taskKey(QStringLiteral("d0"), QStringLiteral("Tarea 0 del día 0")));

    const auto list = TaskPasses::linkItems(store->meetings(), *tasks, QString(), anchor);
    // The window holds 1 + 9 + 19 × 10 = 200 open to-dos, so the cap is really reached. Asserted
    // because front() and back() need a filled list.
    ASSERT_EQ(list.size(), 150u);
    EXPECT_EQ(list.front().text, QStringLiteral("Futura"));
    EXPECT_EQ(list[1].text, QStringLiteral("Tarea 1 del día 0"));
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_GE(list[i - 1].meetingDate, list[i].meetingDate);
    EXPECT_TRUE(std::ranges::none_of(list, [](const ActionItem& i) { return i.text == QStringLiteral("Antigua"); }));
    // 1 + 9 + 14 days × 10 = 150: the oldest day's to-dos do not fit.
    EXPECT_EQ(list.back().meetingID, QStringLiteral("d14"));
}
