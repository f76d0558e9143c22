/*
 * Checks how a recorded meeting and the user's own details are turned into the context a summary
 * is built from. A helper makes a short meeting, fromMeeting condenses it, and the assertions read
 * the labels, flags and length that come out. The interface language is shared state, so tests
 * that depend on label wording set it before building the context. One further test fills a
 * context by hand to check the phrase describing the user.
 */
#include "summaries/LanguageGuard.h"

#include "records/Meeting.h"
#include "summaries/SummaryContext.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace kavu;
using test::LanguageGuard;

namespace {

// Fixed in UTC, so neither the machine's time zone nor the real time affects the expected lengths.
const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::UTC);

Meeting meetingWith(std::initializer_list<Speaker> speakers)
{
    Meeting m;
    m.id = QStringLiteral("2026-03-02-1000");
    m.startedAt = start;
    m.endedAt = start.addSecs(45 * 60);
    // Segments are laid end to end: two speakers give 0 to 5 and 5 to 10. The meeting's length is
    // independent of them, since it comes from the two timestamps set above.
    double t = 0;
    for (const Speaker& s : speakers) {
        m.transcript.push_back(TranscriptSegment{s, t, t + 5, QStringLiteral("hola")});
        t += 5;
    }
    return m;
}

} // namespace

TEST(SummaryContext, SpeakersBecomeParticipantLabels)
{
    // Must precede fromMeeting, which takes both the default labels and the words from the
    // language in force.
    LanguageGuard spanish(AppLanguage::spanish);
    Meeting m = meetingWith({Speaker::person(2), Speaker::me(), Speaker::person(0), Speaker::others(), Speaker::person(2)});
    m.speakerNames = std::map<QString, QString>{
        {QStringLiteral("person-2"), QStringLiteral("  Marta \n")}, // trimmed
        {QStringLiteral("others"), QStringLiteral("   ")},          // blank: the default label
        {QStringLiteral("me"), QStringLiteral("Ana")},
    };
    const SummaryContext c = SummaryContext::fromMeeting(m, QStringLiteral("Ana "), QStringLiteral("PM"),
                                                         QStringLiteral("\n Equipo de pagos \n"));
    // The repeated speaker 2 appears once and the user is left out. The order is neither that of
    // speaking nor alphabetical by label: the undiarized group comes first, then people by number,
    // so Marta, number 2, follows "Persona 0".
    EXPECT_EQ(c.participants, (QStringList{QStringLiteral("Otros"), QStringLiteral("Persona 0"), QStringLiteral("Marta")}));
    EXPECT_TRUE(c.userSpoke);
    EXPECT_TRUE(c.othersUndiarized);
    EXPECT_EQ(c.userName, QStringLiteral("Ana ")); // as stored
    EXPECT_EQ(c.userRole, QStringLiteral("PM"));
    EXPECT_EQ(c.userContext, QStringLiteral("Equipo de pagos"));
    EXPECT_DOUBLE_EQ(c.minutes, 45.0);
    EXPECT_FALSE(c.imported);
    EXPECT_EQ(c.words, SummaryWords::spanish());
    // Marta has a name, but "Persona 0" still carries its default label.
    EXPECT_TRUE(c.hasUnnamedParticipants());
    // Everything the caller fills starts empty.
    EXPECT_FALSE(c.templateKind.has_value());
    EXPECT_FALSE(c.wantsTitle);
    EXPECT_FALSE(c.wantsNames);
    EXPECT_TRUE(c.history.isEmpty() && c.eventTitle.isEmpty() && c.vocabulary.isEmpty() && c.seriesChoices.isEmpty());
}

TEST(SummaryContext, OnlyTheUserOrNobody)
{
    const SummaryContext alone = SummaryContext::fromMeeting(meetingWith({Speaker::me()}), {}, {}, {});
    EXPECT_TRUE(alone.participants.isEmpty());
    EXPECT_TRUE(alone.userSpoke);
    EXPECT_FALSE(alone.othersUndiarized);
    EXPECT_FALSE(alone.hasUnnamedParticipants());

    const SummaryContext silent = SummaryContext::fromMeeting(meetingWith({}), {}, {}, {});
    EXPECT_TRUE(silent.participants.isEmpty());
    EXPECT_FALSE(silent.userSpoke);
    EXPECT_FALSE(silent.othersUndiarized);
}

TEST(SummaryContext, LengthOfAMeetingStillRecordingAndImports)
{
    Meeting m = meetingWith({Speaker::others()});
    m.endedAt.reset();
    // With no end time the length runs up to the clock: 90 seconds after the start is 1.5 minutes.
    const FixedClock clock(start.addSecs(90));
    EXPECT_DOUBLE_EQ(SummaryContext::fromMeeting(m, {}, {}, {}, clock).minutes, 1.5);

    m.importedAt = start;
    EXPECT_TRUE(SummaryContext::fromMeeting(m, {}, {}, {}, clock).imported);
}

TEST(SummaryContext, EnglishLabelsAndPrefix)
{
    LanguageGuard english(AppLanguage::english);
    const SummaryContext c = SummaryContext::fromMeeting(meetingWith({Speaker::person(2), Speaker::others()}), {}, {}, {});
    EXPECT_EQ(c.participants, (QStringList{QStringLiteral("Others"), QStringLiteral("Person 2")}));
    EXPECT_TRUE(c.hasUnnamedParticipants());
    // The copy keeps the English words, whose prefix is "Person " with a closing space. "Persona
    // 2" has an "a" where that space should be, so it isn't taken for a default label.
    SummaryContext spanishLabels = c;
    spanishLabels.participants = {QStringLiteral("Persona 2")};
    EXPECT_FALSE(spanishLabels.hasUnnamedParticipants());
}

TEST(SummaryContext, UserDescription)
{
    SummaryContext c;
    const struct {
        QString name, role, expected;
    } cases[] = {
        {{}, {}, QStringLiteral("el usuario")},
        {QStringLiteral("Ana"), {}, QStringLiteral("el usuario, Ana")},
        {{}, QStringLiteral("PM"), QStringLiteral("el usuario (PM)")},
        {QStringLiteral("Ana"), QStringLiteral("PM"), QStringLiteral("el usuario, Ana (PM)")},
        {QStringLiteral(" Ana"), QStringLiteral(" "), QStringLiteral("el usuario,  Ana ( )")},
    };
    // An empty name or role drops its part together with the comma or brackets. Nothing is
    // trimmed, so a role of one space still yields "( )".
    for (const auto& k : cases) {
        c.userName = k.name;
        c.userRole = k.role;
        EXPECT_EQ(c.userDescription(), k.expected);
    }
}
