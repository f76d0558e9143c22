/*
 * Checks how a meeting orders, labels, renames and merges its speakers, how neighbouring segments
 * join into utterances, and how the transcript prints. Renaming and merging also rewrite the
 * summary by looking for the speaker's label, so those tests compare the whole text, including the
 * words that must stay. Labels depend on the application language and display labels also on the
 * "userName" setting; both are global, so the fixture resets them before each of its tests. The
 * joining tests read neither and do without it.
 */
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "records/Meeting.h"
#include "records/Utterances.h"

#include <gtest/gtest.h>

using namespace kavu;

namespace {

class SpeakerOps : public ::testing::Test {
protected:
    // The reset comes before each test and not after it, so a test may switch the language or set
    // a user name without restoring them.
    void SetUp() override
    {
        AppLanguage::setCurrent(AppLanguage::spanish);
        Settings::shared().remove("userName");
    }
};

// The default text serves the tests where only speakers and times matter.
TranscriptSegment seg(Speaker s, double start, double end, const char* text = "x")
{
    return {s, start, end, QString::fromUtf8(text)};
}

} // namespace

TEST_F(SpeakerOps, SpeakersInOrder)
{
    Meeting m;
    m.transcript = {seg(Speaker::person(3), 0, 1), seg(Speaker::me(), 1, 2), seg(Speaker::person(10), 2, 3),
                    seg(Speaker::others(), 3, 4), seg(Speaker::person(2), 4, 5), seg(Speaker::me(), 5, 6)};
    // The order is me, others, then people by number. Person 10 comes after 3, as it would not in
    // a text sort, and the second segment of "me" adds no second entry.
    const std::vector<Speaker> expected = {Speaker::me(), Speaker::others(), Speaker::person(2), Speaker::person(3),
                                           Speaker::person(10)};
    EXPECT_EQ(m.speakers(), expected);
    EXPECT_TRUE(Meeting().speakers().empty());
}

TEST_F(SpeakerOps, LabelsAndTheirFallbacks)
{
    Meeting m;
    EXPECT_EQ(m.label(Speaker::me()), "Yo");
    EXPECT_EQ(m.displayLabel(Speaker::me()), "Yo");
    Settings::shared().setString("userName", "Ana");
    EXPECT_EQ(m.displayLabel(Speaker::me()), "Ana");
    EXPECT_EQ(m.label(Speaker::me()), "Yo"); // models never see the setting
    // Names are trimmed when read. A blank one counts as none, so "me" falls back to the user
    // name, and " Irene \n" shows as "Irene".
    m.speakerNames = std::map<QString, QString>{{"me", "   "}, {"person-4", " Irene \n"}};
    EXPECT_EQ(m.displayLabel(Speaker::me()), "Ana");
    EXPECT_EQ(m.label(Speaker::person(4)), "Irene");
    EXPECT_EQ(m.displayLabel(Speaker::person(5)), "Persona 5");

    // The language is read at each call, so the same meeting changes its default labels at once.
    AppLanguage::setCurrent(AppLanguage::english);
    EXPECT_EQ(m.label(Speaker::me()), "Me");
    EXPECT_EQ(m.label(Speaker::others()), "Others");
    EXPECT_EQ(m.displayLabel(Speaker::person(5)), "Person 5");
}

TEST_F(SpeakerOps, RenameCarriesTheLabelIntoTheMinutes)
{
    Meeting m;
    // The default labels of both languages are replaced, matching case and whole words:
    // punctuation may follow, but "Persona 10" and "Persona 1a" go on with a digit or letter and
    // stay.
    m.summary = "**Persona 1:** dijo. [Person 1] - [ ] Tarea — Persona 1. Persona 10, Persona 1a, persona 1, Persona 1,";
    m.rename(Speaker::person(1), "Irene");
    EXPECT_EQ(*m.summary, "**Irene:** dijo. [Irene] - [ ] Tarea — Irene. Persona 10, Persona 1a, persona 1, Irene,");
    EXPECT_EQ(m.speakerNames->at("person-1"), "Irene");

    // A named speaker: only the old name is replaced.
    m.summary = "Irene y Persona 1";
    m.rename(Speaker::person(1), "Irene Sanz");
    EXPECT_EQ(*m.summary, "Irene Sanz y Persona 1");

    // Clearing the name puts the default label back.
    m.rename(Speaker::person(1), "  ");
    // Both mentions now read the same, so the summary no longer shows which one had been the name.
    EXPECT_EQ(*m.summary, "Persona 1 y Persona 1");
    // Removing the last name drops the map itself instead of leaving an empty one.
    EXPECT_FALSE(m.speakerNames.has_value());
}

TEST_F(SpeakerOps, RenameToDefaultLabelClearsNameOtherFormsAreNames)
{
    Meeting m;
    m.speakerNames = std::map<QString, QString>{{"person-1", "Irene"}};
    // Typing the current default label stores no name, so the label goes on following the
    // language.
    m.rename(Speaker::person(1), "Persona 1");
    EXPECT_FALSE(m.speakerNames.has_value());
    m.rename(Speaker::person(1), "persona 1");
    EXPECT_EQ(m.speakerNames->at("person-1"), "persona 1");
    m.rename(Speaker::person(1), "Person 1"); // the other language's label is a name here
    EXPECT_EQ(m.speakerNames->at("person-1"), "Person 1");
}

TEST_F(SpeakerOps, RenameThatKeepsTheLabelLeavesMinutesByteForByte)
{
    Meeting m;
    m.summary = "Persona 1 y Person 1";
    m.rename(Speaker::person(1), "");
    // A replacement run here would turn "Person 1" into "Persona 1", since both languages' labels
    // match. An unchanged label has to skip it.
    EXPECT_EQ(*m.summary, "Persona 1 y Person 1");
    m.speakerNames = std::map<QString, QString>{{"person-1", "Irene"}};
    m.summary = "Irene";
    m.rename(Speaker::person(1), "Irene");
    EXPECT_EQ(*m.summary, "Irene");
}

TEST_F(SpeakerOps, NamingMeReplacesWholeWordYoAndMe)
{
    Meeting m;
    m.summary = "Yo lo haré. Me toca. yo y me no. Dime";
    m.rename(Speaker::me(), "Ana");
    // Only the capitalised whole words match, so "yo", "me" and the end of "Dime" stay. "Me"
    // counts as the English label even in a Spanish sentence.
    EXPECT_EQ(*m.summary, "Ana lo haré. Ana toca. yo y me no. Dime");
}

TEST_F(SpeakerOps, RenamingOthersNeverTouchesTheMinutes)
{
    Meeting m;
    m.summary = "Otros dijeron";
    m.rename(Speaker::others(), "Cliente");
    // The new name is stored and shown as the label, but the word in the text is left as it was.
    EXPECT_EQ(*m.summary, "Otros dijeron");
    EXPECT_EQ(m.label(Speaker::others()), "Cliente");
}

TEST_F(SpeakerOps, ReplacementIsLiteral)
{
    Meeting m;
    m.summary = "Persona 1";
    // The dollar sign and the backslash must arrive unchanged, not be read as references in a
    // replacement pattern.
    m.rename(Speaker::person(1), "A$1 \\0");
    EXPECT_EQ(*m.summary, "A$1 \\0");
}

TEST_F(SpeakerOps, MergeMovesSegmentsJoinsUtterancesAndDropsNames)
{
    Meeting m;
    // Once all four belong to person 1, the gaps are 0.5, 1.0 and 1.3 s. The first two join,
    // giving one utterance from 0 to 5, and the last does not.
    m.transcript = {seg(Speaker::person(1), 0, 2, "a"), seg(Speaker::person(2), 2.5, 3, "b"),
                    seg(Speaker::person(1), 4, 5, "c"), seg(Speaker::person(1), 6.3, 7, "d")};
    m.speakerNames = std::map<QString, QString>{{"person-2", "Luis"}};
    m.voiceMatches = std::map<QString, VoiceMatch>{{"person-2", {QUuid::createUuid(), "Luis", 0.9f, true}}};
    m.nameSuggestions = std::map<QString, QString>{{"person-2", "Luis"}};
    m.summary = "Luis dijo b";
    m.merge(Speaker::person(2), Speaker::person(1));

    ASSERT_EQ(m.transcript.size(), 2u);
    EXPECT_EQ(m.transcript[0].text, "a b c");
    EXPECT_EQ(m.transcript[0].end, 5);
    EXPECT_EQ(m.transcript[1].text, "d"); // 1.3 s after the previous end
    EXPECT_FALSE(m.speakerNames.has_value());
    EXPECT_FALSE(m.voiceMatches.has_value());
    // The name and the voice match of the merged speaker go, but the suggestions are kept.
    EXPECT_TRUE(m.nameSuggestions.has_value());
    EXPECT_EQ(*m.summary, "Persona 1 dijo b");
}

TEST_F(SpeakerOps, MergeIntoItselfChangesNothing)
{
    Meeting m;
    // The segments are out of time order so that a merge that ran anyway and sorted them would
    // show.
    m.transcript = {seg(Speaker::me(), 5, 6), seg(Speaker::me(), 0, 1)};
    const Meeting before = m;
    m.merge(Speaker::me(), Speaker::me());
    EXPECT_EQ(m, before);
}

TEST_F(SpeakerOps, MergeWithOthers)
{
    Meeting m;
    m.transcript = {seg(Speaker::others(), 0, 1), seg(Speaker::person(1), 10, 11)};
    m.summary = "Otros y Persona 1";
    m.merge(Speaker::others(), Speaker::person(1));
    EXPECT_EQ(*m.summary, "Otros y Persona 1");

    // The first merge gave both segments to person 1, so the transcript is set up again for the
    // opposite direction. This time the person's label is replaced by "Otros".
    m.transcript = {seg(Speaker::others(), 0, 1), seg(Speaker::person(1), 10, 11)};
    m.merge(Speaker::person(1), Speaker::others());
    EXPECT_EQ(*m.summary, "Otros y Otros");
}

TEST(Utterances, JoinRules)
{
    const Speaker me = Speaker::me();
    // Gap of 1.0 joins, 1.3 does not; the span is capped at 30 s.
    auto out = mergeIntoUtterances({seg(me, 0, 1, "a"), seg(me, 2, 3, "b"), seg(me, 4.3, 5, "c")}, 1.2, 30);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].text, "a b");
    // The gap of 0.5 s would join, but the result would span 30.5 s.
    out = mergeIntoUtterances({seg(me, 0, 20), seg(me, 20.5, 30.5)}, 1.2, 30);
    EXPECT_EQ(out.size(), 2u);
    // Different speakers never join, however much they overlap.
    out = mergeIntoUtterances({seg(me, 0, 5), seg(Speaker::others(), 1, 2)}, 1.2, 30);
    EXPECT_EQ(out.size(), 2u);
    // NaN joins nothing.
    out = mergeIntoUtterances({seg(me, 0, 1), seg(me, std::nan(""), 2)}, 1.2, 30);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_TRUE(mergeIntoUtterances({}, 1.2, 30).empty());
}

TEST(Utterances, InnerSegmentKeepsTheLaterEnd)
{
    // The second segment starts before the first ends, a gap of -8 s, which still joins. The end
    // is the later of 10 and 3, not that of the last segment.
    const auto out = mergeIntoUtterances({seg(Speaker::me(), 0, 10, "long"), seg(Speaker::me(), 2, 3, "inner")}, 1.2, 30);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].end, 10);
    EXPECT_EQ(out[0].text, "long inner");
}

TEST_F(SpeakerOps, TranscriptTextAndTimestamps)
{
    Meeting m;
    EXPECT_EQ(m.transcriptText(), "");
    // 3725.4 s is 1 h, 2 min and 5 s with the fraction dropped. The hour is not padded, and it is
    // left out below one hour, as in "01:05".
    m.transcript = {seg(Speaker::me(), 3725.4, 3726, "Hola"), seg(Speaker::person(1), 3726, 3727, "Buenas")};
    m.speakerNames = std::map<QString, QString>{{"person-1", "Irene"}};
    Settings::shared().setString("userName", "Ana");
    // The plain text uses label(), which ignores the user name, and the display text uses
    // displayLabel(). A speaker's own name appears in both.
    EXPECT_EQ(m.transcriptText(), "[1:02:05] Yo: Hola\n[1:02:06] Irene: Buenas");
    EXPECT_EQ(m.displayTranscriptText(), "[1:02:05] Ana: Hola\n[1:02:06] Irene: Buenas");
    EXPECT_EQ(Meeting::timestamp(65.9), "01:05");
}

TEST_F(SpeakerOps, ContextByTaskKey)
{
    Meeting m;
    EXPECT_FALSE(m.context("x"));
    m.taskContexts = std::map<QString, TaskContext>{{"enviar el informe", {"Lo pidió Irene", 12}}};
    // The lookup ignores case, the doubled space and the name after the dash, so this finds
    // "enviar el informe". Accents do count, as the last check shows.
    const auto c = m.context("Enviar  el informe — Luis");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->context, "Lo pidió Irene");
    EXPECT_FALSE(m.context("Enviar el informé"));
}
