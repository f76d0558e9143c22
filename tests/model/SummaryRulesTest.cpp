/*
 * Checks the rules around writing a summary: which engine runs, when a missing cloud route is
 * reported, how a title is cleaned, what the model is asked to suggest, and how its result is
 * merged into a meeting. The first tests are tables over functions that need no stores. The later
 * ones use the store fixture, since choices and merging look up projects and, for the choices,
 * stored meetings. Merging works with two states of a meeting, the snapshot the summary was made
 * from and the one stored when it ends, so that changes made meanwhile survive.
 */
#include "model/SummaryRules.h"

#include "StoreFixture.h"
#include "foundation/AppLanguage.h"

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

// Automatic takes apple when its flag is set and local otherwise, even with a cloud route. Claude
// needs the route; without it the choice falls back just as automatic does. Local and apple stay
// as set, apple even with its flag off.
TEST(SummaryRules, EngineOnATable)
{
    struct Case {
        SummaryEngine setting;
        bool apple;
        bool route;
        SummaryEngine resolved;
    };
    const std::vector<Case> cases = {
        {SummaryEngine::automatic, false, true, SummaryEngine::local},
        {SummaryEngine::automatic, true, false, SummaryEngine::apple},
        {SummaryEngine::claude, false, false, SummaryEngine::local},
        {SummaryEngine::claude, true, false, SummaryEngine::apple},
        {SummaryEngine::claude, false, true, SummaryEngine::claude},
        {SummaryEngine::local, true, true, SummaryEngine::local},
        {SummaryEngine::apple, false, false, SummaryEngine::apple},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SummaryRules::resolvedEngine(c.setting, c.apple, c.route), c.resolved)
            << rawValue(c.setting).toStdString() << c.apple << c.route;
}

// A text appears when there is neither a route nor a local model on disk, and either one alone
// silences it. The local engine has none in any case, as it needs no cloud. With a backend the
// text speaks of the missing account, without one of the missing API key.
TEST(SummaryRules, MissingCloudRouteOnlyWhenTheLocalFallbackHasNoModel)
{
    // Set here because this test has no fixture to do it, and the expected texts are Spanish.
    AppLanguage::setCurrent(AppLanguage::spanish);
    struct Case {
        SummaryEngine engine;
        bool route;
        bool backend;
        bool localOnDisk;
        const char* expected; // start of the text; nullptr: none
    };
    const Case cases[] = {
        {SummaryEngine::claude, false, false, false, "Falta una API key"},
        {SummaryEngine::automatic, false, true, false, "Sin cuenta no hay resúmenes en la nube"},
        {SummaryEngine::claude, true, false, false, nullptr},
        {SummaryEngine::claude, false, false, true, nullptr},
        {SummaryEngine::local, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.engine).toStdString() << c.route << c.backend << c.localOnDisk);
        const auto text = SummaryRules::missingCloudRoute(c.engine, c.route, c.backend, c.localOnDisk);
        // Leaves before `expected` is used as a string, which a null pointer cannot be.
        if (!c.expected) {
            EXPECT_EQ(text, std::nullopt);
            continue;
        }
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->startsWith(QString::fromUtf8(c.expected))) << text->toStdString();
    }
}

// Quotes, hash signs and outer spaces go from both title and project, then the project is put in
// front unless the title already begins with it, whatever the case. The comparison is by letters
// and not by words: "ALFAJORES" begins with "alfa" and gets no prefix. A project with nothing left
// after cleaning, such as "# #", adds none either.
TEST(SummaryRules, TitledOnATable)
{
    struct Case {
        const char* title;
        std::optional<QString> project;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"«Plan de ventas»", QStringLiteral("#Alfa"), "Alfa: Plan de ventas"},
        {"  \"# Plan\" \n", std::nullopt, "Plan"},
        {"alfa: revisión", QStringLiteral("# Alfa "), "alfa: revisión"},
        {"ALFAJORES", QStringLiteral("alfa"), "ALFAJORES"},
        {"Plan", QStringLiteral("# #"), "Plan"},
        {"Plan", QString(), "Plan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SummaryRules::titled(QString::fromUtf8(c.title), c.project), QString::fromUtf8(c.result)) << c.title;
}

// Counts a, b and e. Either case of x marks a task as done, and the indented f does not start its
// line with the dash.
TEST(SummaryRules, OpenTasksCountOnlyUncheckedLinesAtTheStart)
{
    EXPECT_EQ(SummaryRules::openTaskCount(QStringLiteral("- [ ] a\n- [ ] b\n- [x] c\n- [X] d\n- [ ] e\n  - [ ] f")), 3);
}

namespace {

class SummaryRulesStores : public StoreFixture {
protected:
    // The base first, for the folders; then Spanish, because speaker labels such as "Persona 1"
    // and "Yo" are matched in the app's language.
    void SetUp() override
    {
        StoreFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
    }
};

} // namespace

// Suggestions are asked for only where the meeting has a gap: a title if it has none, a series
// from the stored ones, a project neither tagged nor dismissed.
TEST_F(SummaryRulesStores, ChoicesOfTitleSeriesAndProjects)
{
    for (int i = 0; i < 40; ++i)
        for (int copy = 0; copy < 2; ++copy) {
            // Each series has two meetings a second apart. The limit of 30 counts titles: were it
            // 30 meetings, only 15 titles would be left. The newest day belongs to "Serie 39",
            // which therefore comes first.
            Meeting m = makeMeeting(QStringLiteral("s%1-%2").arg(i).arg(copy), utc(2025, 1, 1).addDays(i).addSecs(copy));
            m.customTitle = QStringLiteral("Serie %1").arg(i);
            write(m);
        }
    load();
    // registerName gives the identifier that tags and dismissals hold, while the choices carry the
    // name looked up from it.
    const QString alfa = *projects->registerName(QStringLiteral("Alfa"));
    const QString beta = *projects->registerName(QStringLiteral("Beta"));

    Meeting plain = makeMeeting(QStringLiteral("x"), utc(2025, 6, 1));
    plain.dismissedProjects = std::vector<QString>{beta};
    auto choices = SummaryRules::choices(plain, store->meetings(), *projects);
    EXPECT_TRUE(choices.wantsTitle);
    ASSERT_EQ(choices.seriesChoices.size(), 30);
    EXPECT_EQ(choices.seriesChoices.front(), QStringLiteral("Serie 39"));
    EXPECT_EQ(choices.projectChoices, QStringList{projects->name(alfa)});

    // A custom title settles both title and series. Alfa is tagged and Beta still dismissed from
    // the copy, so no project remains to offer.
    Meeting tagged = plain;
    tagged.customTitle = QStringLiteral("Mío");
    tagged.projectTags = std::vector<QString>{alfa};
    choices = SummaryRules::choices(tagged, store->meetings(), *projects);
    EXPECT_FALSE(choices.wantsTitle);
    EXPECT_TRUE(choices.seriesChoices.isEmpty());
    EXPECT_TRUE(choices.projectChoices.isEmpty());

    // An event is enough to need no title, even this one with an empty title of its own.
    Meeting paired = plain;
    paired.calendarEvent = CalendarEvent{};
    EXPECT_FALSE(SummaryRules::choices(paired, store->meetings(), *projects).wantsTitle);
}

// The result is applied to a meeting that changed while the summary was being written, with the
// snapshot telling what changed. Minutes, template, model and status are replaced, usage is added
// up, and suggestions enter only where the user has not decided already.
TEST_F(SummaryRulesStores, ResultAppliedToTheMeetingAsStoredAfterTheWait)
{
    load();
    const QString alfa = *projects->registerName(QStringLiteral("Alfa"));
    Meeting snapshot = makeMeeting(QStringLiteral("m"), utc(2025, 5, 1));
    snapshot.transcript = {{Speaker::me(), 0, 1, QStringLiteral("hola")},
                           {Speaker::person(1), 1, 2, QStringLiteral("buenas")},
                           {Speaker::person(2), 2, 3, QStringLiteral("qué tal")}};
    snapshot.summary = QStringLiteral("antiguo");
    snapshot.claudeUsage = ClaudeUsage{10, 5, 0, 0, 1, 0.5};
    // Belongs to the tasks of the old minutes, so it must be gone once the new ones are in.
    snapshot.taskContexts = std::map<QString, TaskContext>{{QStringLiteral("k"), TaskContext{}}};
    snapshot.status = MeetingStatus::summarizing;
    snapshot.statusDetail = QStringLiteral("Escribiendo el resumen…");

    // The user names person 1 and moves a line while the minutes are written.
    Meeting stored = snapshot;
    stored.speakerNames = std::map<QString, QString>{{QStringLiteral("person-1"), QStringLiteral(" Rosa ")}};
    stored.transcript[2].speaker = Speaker::person(1);
    // Gives person 2 a line again, since the move above took the one they had.
    stored.transcript.push_back({Speaker::person(2), 3, 4, QStringLiteral("sigo")});

    Summarizer::Result result;
    result.minutes = QStringLiteral("## Tareas\n- [ ] Enviar — Persona 1\n- [ ] Llamar — Persona 2");
    result.templateKind = MeetingTemplate::sales;
    result.usage = ClaudeUsage{1, 2, 3, 4, 2, 0.25};
    result.model = QStringLiteral("claude-sonnet-5-5");
    // Given by name, in another case than registered; it is stored as the project's identifier.
    result.suggestedProject = QStringLiteral("alfa");
    result.suggestedTitle = QStringLiteral("«Plan»");
    result.suggestedSeries = QStringLiteral("Semanal");
    result.suggestedNames = {{QStringLiteral("Persona 2"), QStringLiteral("ROSA")},
                             {QStringLiteral("Yo"), QStringLiteral("Ana")}};

    // A title and a project were asked for, with no series on offer. The suggested "Semanal" is
    // accepted all the same, so a series need not be among the choices.
    SummaryRules::Choices asked{true, {}, {projects->name(alfa)}};
    Meeting applied = stored;
    SummaryRules::applyResult(applied, snapshot, result, asked, *projects, QStringLiteral("Luis"));
    // The minutes were written with the label "Persona 1"; the name given meanwhile replaces it,
    // trimmed of its spaces. Person 2 has no name yet and keeps the label.
    EXPECT_EQ(applied.summary, QStringLiteral("## Tareas\n- [ ] Enviar — Rosa\n- [ ] Llamar — Persona 2"));
    EXPECT_EQ(applied.templateKind, MeetingTemplate::sales);
    // One call before plus two for this result: usage accumulates over summaries instead of being
    // replaced.
    EXPECT_EQ(applied.claudeUsage->calls, 3);
    EXPECT_EQ(applied.claudeUsage->cacheWriteTokens, 4);
    EXPECT_EQ(applied.summaryModel, result.model);
    EXPECT_EQ(applied.suggestedProject, alfa);
    EXPECT_EQ(applied.linesReassigned, true);
    EXPECT_EQ(applied.taskContexts, std::nullopt);
    EXPECT_EQ(applied.status, MeetingStatus::done);
    EXPECT_EQ(applied.statusDetail, std::nullopt);
    EXPECT_EQ(applied.autoTitle, QStringLiteral("Alfa: Plan"));
    EXPECT_EQ(applied.suggestedSeries, QStringLiteral("Semanal"));
    // "ROSA" is already person 1's label; "Ana" is new for me.
    EXPECT_EQ(applied.nameSuggestions, (std::map<QString, QString>{{QStringLiteral("me"), QStringLiteral("Ana")}}));

    // A title, a dismissed suggestion and a dismissed project set meanwhile
    // keep the suggestions out; an unchanged transcript clears the flag.
    Meeting quiet = snapshot;
    quiet.customTitle = QStringLiteral("Mío");
    quiet.dismissedProjects = std::vector<QString>{alfa};
    quiet.autoTitle = QStringLiteral("antes");
    quiet.linesReassigned = true;
    // Differs only in case from the user's name passed as the last argument, so it would tell
    // nothing new and is not suggested.
    result.suggestedNames = {{QStringLiteral("Yo"), QStringLiteral("luis")}};
    SummaryRules::applyResult(quiet, snapshot, result, asked, *projects, QStringLiteral("Luis"));
    EXPECT_EQ(quiet.autoTitle, QStringLiteral("antes"));
    EXPECT_EQ(quiet.suggestedSeries, std::nullopt);
    EXPECT_EQ(quiet.suggestedProject, std::nullopt);
    EXPECT_EQ(quiet.linesReassigned, std::nullopt);
    EXPECT_EQ(quiet.nameSuggestions, std::nullopt);

    // No project was offered this time, so the "alfa" in the result is ignored and the earlier
    // suggestion stays. That one is not a registered project, and its own text becomes the prefix
    // of the title. Dismissing the series suggestion does not hold back the title.
    Meeting dismissedSeries = snapshot;
    dismissedSeries.seriesSuggestionDismissed = true;
    dismissedSeries.suggestedProject = QStringLiteral("keep");
    SummaryRules::applyResult(dismissedSeries, snapshot, result, SummaryRules::Choices{true, {}, {}}, *projects, QString());
    EXPECT_EQ(dismissedSeries.suggestedSeries, std::nullopt);
    EXPECT_EQ(dismissedSeries.autoTitle, QStringLiteral("keep: Plan"));
    EXPECT_EQ(dismissedSeries.suggestedProject, QStringLiteral("keep"));
}
