/*
 * Tests how meeting search prepares its data: words become folded and stemmed terms, transcript
 * lines are grouped into windows, and meetings become documents. The term and window tests work on
 * literal input and share nothing. The document tests use a fixture with a task store in a
 * temporary folder, because the minutes in a document show task states as the store has them. One
 * of them checks that the meeting rebuilt from an indexer candidate gives the same document as the
 * full meeting, and the last test compares the search's own folding with the foundation's.
 */
#include "insights/MeetingSearch.h"
#include "insights/MeetingSearchIndexer.h"

#include "foundation/NormalizedName.h"
#include "insights/SearchText.h"

#include "records/ActionItem.h"
#include "records/MeetingSeries.h"
#include "records/TaskStore.h"
#include "support/RecordingTelemetry.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace kavu;

namespace {

struct TermsCase {
    const char* text;
    QStringList terms;
};

// Words are folded to lower case without accents, dropped if they are stopwords or single
// characters, stripped of a plural ending and cut to six characters. "reuniones" loses "es" to
// give "reunion", and the cut leaves "reunio", the same term that "Reunión" gives. Order and
// repeats are kept.
TEST(SearchTerms, FoldSplitDropAndStem)
{
    // Punctuation splits as blanks do: "15:30" gives two terms, and "e-mail" loses its one-letter
    // "e".
    const TermsCase cases[] = {
        {"Las reuniones de Marketing", {"reunio", "market"}},
        {"a y o", {}},
        {"15:30", {"15", "30"}},
        {"e-mail", {"mail"}},
        {"Reunión reunión", {"reunio", "reunio"}},
        {"meses mes ideas yesterday", {"mes", "mes", "idea", "yester"}},
        {"gas gases", {"gas", "gas"}},   // "gas" is too short to lose its s; "gases" loses "es"
        {"bus dos", {"bus", "dos"}},
        {"The budget ¿Qué pasó?", {"budget", "paso"}},
        {"x ñ", {}},
    };
    for (const TermsCase& c : cases)
        EXPECT_EQ(MeetingSearch::terms(QString::fromUtf8(c.text)), c.terms) << c.text;
}

TEST(SearchTerms, CharactersAreUserPerceived)
{
    // Decomposed accents fold away before counting: "cafés" has 5 characters
    // and loses its "es", as the composed form does.
    EXPECT_EQ(MeetingSearch::terms(QStringLiteral("cafe\u0301s caf\u00e9s")), (QStringList{"caf", "caf"}));
    EXPECT_EQ(MeetingSearch::terms(QStringLiteral("reunio\u0301n")), QStringList{"reunio"});

    // Letters outside the BMP: two code units each, one character each.
    const QString script = QStringLiteral("\U0001D41A\U0001D41B\U0001D41C\U0001D41D\U0001D41E\U0001D41F\U0001D420");
    // Seven letters are cut to six, which is 12 code units. A cut at six code units would leave
    // only three letters.
    EXPECT_EQ(MeetingSearch::terms(script), QStringList{script.left(12)});
    const QString two = QStringLiteral("\U0001D41A\U0001D41B");
    EXPECT_EQ(MeetingSearch::terms(two), QStringList{two}); // 2 characters: kept
    EXPECT_TRUE(MeetingSearch::terms(QStringLiteral("\U0001D41A")).isEmpty());
}

TEST(SearchTerms, StopwordSetHoldsBothLanguages)
{
    // The words are given already folded, "cuales" and not "cuáles".
    for (const char* word : {"el", "hasta", "cuales", "the", "about", "me", "all"})
        EXPECT_TRUE(MeetingSearch::isStopword(QString::fromLatin1(word))) << word;
    for (const char* word : {"reunion", "plan", "hoy", "semana"})
        EXPECT_FALSE(MeetingSearch::isStopword(QString::fromLatin1(word))) << word;
    EXPECT_TRUE(MeetingSearch::terms(QStringLiteral("de la the of")).isEmpty());
}

// Makes a line that renders to exactly the given number of characters, line feed included. This
// holds for a count of at least 12 and a start below one hour, since a stamp with hours is longer.
MeetingSearch::Line lineOf(double start, int characters)
{
    // "[00:00] A: " is 11 characters; the line feed is one more.
    return {start, QStringLiteral("A"), QString(characters - 12, u'x')};
}

// A window closes once its total reaches 700, after the line that got it there, so that line stays
// whole. Seven lines of 300 give groups of 3, 3 and 1, which start at 0, 30 and 60 seconds.
TEST(SearchWindows, CloseAtSevenHundredCharacters)
{
    // Lines of 300 characters: 300, 600, 900 closes the window.
    std::vector<MeetingSearch::Line> lines;
    for (int i = 0; i < 7; ++i)
        lines.push_back(lineOf(i * 10, 300));
    const auto windows = MeetingSearch::windows(lines);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].start, 0);
    EXPECT_EQ(windows[1].start, 30);
    EXPECT_EQ(windows[2].start, 60);
    EXPECT_EQ(windows[0].text.size(), 900);
    EXPECT_EQ(windows[2].text.size(), 300); // the last, short window is kept
    EXPECT_TRUE(windows[0].text.endsWith(u'\n'));

    // A first line of 700 characters is a window alone.
    const auto big = MeetingSearch::windows({lineOf(0, 700), lineOf(5, 100), lineOf(9, 100)});
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].text.size(), 700);
    EXPECT_EQ(big[1].start, 5);

    // One short of the limit stays open.
    EXPECT_EQ(MeetingSearch::windows({lineOf(0, 699), lineOf(1, 20)}).size(), 1u);
    EXPECT_TRUE(MeetingSearch::windows({}).empty());
}

TEST(SearchWindows, CountsCharactersNotCodeUnits)
{
    // A line of 350 letters outside the BMP is 362 characters rendered but
    // 712 code units: two such lines make one window, not two.
    QString text;
    for (int i = 0; i < 350; ++i)
        text += QStringLiteral("\U0001D41A");
    const MeetingSearch::Line line{0, QStringLiteral("A"), text};
    // By characters the first line leaves the window open at 362 and the second brings it to 724.
    // By code units the first line alone would pass 700 and close it.
    EXPECT_EQ(MeetingSearch::windows({line, line}).size(), 1u);
}

// 3725.4 seconds are 1 h 2 min 5.4 s, shown as 1:02:05. Hours appear only when there are some, and
// fractions are cut, not rounded, so 59.9 gives 00:59. The window keeps the exact start of its
// first line, even though the second line here is earlier.
TEST(SearchWindows, RenderedLineAndTimeStamps)
{
    const auto windows = MeetingSearch::windows(
        {{3725.4, QStringLiteral("Irene"), QStringLiteral("Hola")}, {59.9, QStringLiteral("Yo"), QStringLiteral("Sí")}});
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].text, QStringLiteral("[1:02:05] Irene: Hola\n[00:59] Yo: Sí\n"));
    EXPECT_EQ(windows[0].start, 3725.4);
}

// Members are destroyed in reverse order, so the store goes before the telemetry, settings, clock
// and folder it was built from. Keep it declared last.
class SearchDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
        tasks = std::make_unique<TaskStore>(telemetry, dir.path(), *settings, clock);
    }
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), QTimeZone::UTC)};
    std::unique_ptr<Settings> settings;
    test::RecordingTelemetry telemetry;
    std::unique_ptr<TaskStore> tasks;
};

// A meeting gets a document if its summary is set, even to blank text, or if it has a transcript.
// One with neither is left out, and the others keep their order.
TEST_F(SearchDocuments, OnlyMeetingsWithSummaryOrTranscript)
{
    Meeting empty;
    empty.id = QStringLiteral("empty");
    empty.title = QStringLiteral("Nada");
    empty.startedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::UTC);

    Meeting blankSummary = empty;
    blankSummary.id = QStringLiteral("blank");
    // Assigning a null string still sets the optional, unlike the first meeting, where it stays
    // unset.
    blankSummary.summary = QString();

    Meeting spoken = empty;
    spoken.id = QStringLiteral("spoken");
    spoken.title = QStringLiteral("Stored");
    spoken.autoTitle = QStringLiteral("Auto");
    spoken.transcript = {{Speaker::me(), 1, 2, QStringLiteral("hola")},
                         {Speaker::person(1), 3, 4, QStringLiteral("adiós")},
                         {Speaker::me(), 5, 6, QStringLiteral("vale")}};
    spoken.speakerNames = std::map<QString, QString>{{"person-1", "  Irene \n"}};

    const auto documents = MeetingSearch::documents({empty, blankSummary, spoken}, *tasks, clock);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0].meetingID, "blank");
    EXPECT_TRUE(documents[0].minutes.startsWith(QStringLiteral("### Nada · ")));
    EXPECT_FALSE(documents[0].minutes.contains(QStringLiteral("Sin resumen")));

    const auto& d = documents[1];
    EXPECT_EQ(d.meetingID, "spoken");
    EXPECT_EQ(d.title, "Auto");
    EXPECT_EQ(d.date, spoken.startedAt);
    EXPECT_TRUE(d.minutes.startsWith(QStringLiteral("### Auto · ")));
    EXPECT_TRUE(d.minutes.endsWith(QStringLiteral("\n(Sin resumen todavía)")));
    ASSERT_EQ(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[1].speaker, "Irene");
    EXPECT_EQ(d.lines[1].start, 3);
    EXPECT_EQ(d.lines[1].text, QStringLiteral("adiós"));
    EXPECT_EQ(d.lines[0].speaker, spoken.label(Speaker::me()));
    // documents() leaves the windows unfilled; cutting them is a separate step.
    EXPECT_TRUE(d.windows.empty());
}

// The summary text still says "[ ]" while the store says done. The minutes must follow the store
// and show "[x]".
TEST_F(SearchDocuments, SummaryGivesTheMeetingMaterialWithTaskStates)
{
    Meeting m;
    m.id = QStringLiteral("m1");
    m.title = QStringLiteral("Stored");
    m.customTitle = QStringLiteral("Comité");
    m.appName = QStringLiteral("Zoom");
    m.startedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::UTC);
    m.endedAt = m.startedAt.addSecs(1800);
    m.summary = QStringLiteral("## Tareas\n- [ ] Enviar el presupuesto — Irene\n");
    tasks->set(ActionStatus::done, ActionItem::extract({m}, QString()).front().key);

    const auto documents = MeetingSearch::documents({m}, *tasks, clock);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].minutes, MeetingSeries::material({m}, *tasks, 20000, clock));
    EXPECT_TRUE(documents[0].minutes.startsWith(QStringLiteral("### Comité · ")));
    EXPECT_TRUE(documents[0].minutes.contains(QStringLiteral("- [x] Enviar el presupuesto")));
}

TEST_F(SearchDocuments, AnUpdatesCandidateMakesTheDocumentItsMeetingMakes)
{
    // Every field the document or its minutes read, and some they do not.
    Meeting full;
    full.id = QStringLiteral("m1");
    full.title = QStringLiteral("Stored");
    full.appName = QStringLiteral("Meet");
    full.startedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::UTC);
    full.endedAt = full.startedAt.addSecs(2400);
    full.status = MeetingStatus::done;
    full.transcript = {{Speaker::me(), 1, 2, QStringLiteral("hola")}, {Speaker::person(1), 3, 4, QStringLiteral("adiós")}};
    full.speakerNames = std::map<QString, QString>{{"person-1", "Irene"}};
    full.summary = QStringLiteral("## Tareas\n- [ ] Enviar el presupuesto — Irene\n- [ ] Llamar al banco — Yo\n");
    full.addedTasks = std::vector<AddedTask>{
        {QUuid::createUuid(), QStringLiteral("Reservar sala"), QStringLiteral("Irene"), full.startedAt}};
    full.notes = QStringLiteral("  Traer el contrato  ");
    full.taskContexts = std::map<QString, TaskContext>{{QStringLiteral("enviar el presupuesto"), {QStringLiteral("lo dijo Irene"), 3.0}}};
    full.voiceMatches = std::map<QString, VoiceMatch>{{"person-1", {QUuid::createUuid(), QStringLiteral("Irene"), 0.9f, true}}};
    full.projectTags = std::vector<QString>{QStringLiteral("Ventas")};
    tasks->set(ActionStatus::done, ActionItem::extract({full}, QString()).front().key);

    struct Case {
        const char* name;
        std::function<void(Meeting&)> change;
    };
    // Each case keeps the transcript, so clearing the summary still leaves a document to compare.
    const Case cases[] = {
        {"every field", [](Meeting&) {}},
        {"its own title", [](Meeting& m) { m.customTitle = QStringLiteral("Comité"); }},
        {"a title made for it", [](Meeting& m) { m.autoTitle = QStringLiteral("Presupuesto"); }},
        {"no minutes yet", [](Meeting& m) { m.summary.reset(); }},
        {"still going", [](Meeting& m) { m.endedAt.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting meeting = full;
        c.change(meeting);
        // Only the meeting goes through the candidate. Store and clock are the same on both sides,
        // so a difference points to a field that the candidate did not carry over.
        const Meeting kept = MeetingSearchIndexer::Candidate(meeting, false).meeting();
        const auto whole = MeetingSearch::document({meeting, MeetingSearch::minutes(meeting, *tasks, clock)});
        const auto fromKept = MeetingSearch::document({kept, MeetingSearch::minutes(kept, *tasks, clock)});
        // Without this check two missing documents would compare equal and the case would prove
        // nothing.
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(fromKept, whole);
    }
}

} // namespace

namespace {

TEST(SearchTerms, LatinOneFoldMatchesTheFoundation)
{
    // Every Latin-1 character, alone and beside others, folds as the
    // foundation's full fold does.
    QString all;
    // Starting at 1 gives the 255 characters from U+0001 to U+00FF.
    for (char16_t c = 1; c < 256; ++c)
        all += QChar(c);
    const QString samples[] = {all, QStringLiteral("Straße ÆØÅ µm OEUVRE Ñandú ÀÉÎÕÜ"),
                               QStringLiteral("\u00DF\u00B5\u00AA\u00BA\u00FF")};
    for (const QString& text : samples)
        EXPECT_EQ(kavu::searchtext::fold(text), kavu::foldCaseAndDiacritics(text)) << qPrintable(text);
}

} // namespace
