// The participants row and the transcript's line menu without a window: the
// chips, their suggestions and notes, and what renaming, merging, rejecting
// and reassigning store.
#include "MeetingPageTestSupport.h"

#include "ui/library/SpeakerChips.h"

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

// Line n runs from 4n to 4n + 3 seconds, so a test can address a line by its time as well as by
// its index: the second line starts at 4 and ends at 7, and a one-second silence follows it.
std::vector<TranscriptSegment> spoken(std::initializer_list<Speaker> speakers)
{
    std::vector<TranscriptSegment> lines;
    double start = 0;
    for (const Speaker& speaker : speakers) {
        TranscriptSegment s;
        s.speaker = speaker;
        s.start = start;
        s.end = start + 3;
        // Dividing the start by the 4-second step gives back the line's index, so the third line,
        // at 8 s, reads "Línea 2". The texts differ from line to line but share no word with the
        // find tests' query.
        s.text = u"Línea %1"_s.arg(int(start / 4));
        lines.push_back(s);
        start += 4;
    }
    return lines;
}

// The source, ID, title and times are fixed and the event lasts 30 minutes. An empty list still
// gives a valid event, which matters where the mere presence of an event is tested.
CalendarEvent eventWith(const QStringList& names)
{
    CalendarEvent event;
    event.source = u"test"_s;
    event.eventID = u"ev1"_s;
    event.title = u"Revisión"_s;
    event.start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::UTC);
    event.end = event.start.addSecs(1800);
    for (const QString& name : names)
        event.invitees.push_back({name, std::nullopt});
    return event;
}

// A fresh profile ID is made on each call, so two matches built here never point at the same
// profile, even under one name.
VoiceMatch match(const QString& name, float similarity, bool automatic)
{
    return VoiceMatch{QUuid::createUuid(), name, similarity, automatic};
}

// Keeps the row's order, so comparing the result checks how the chips are sorted as well as which
// ones exist.
QStringList labels(const SpeakerChips::Row& row)
{
    QStringList list;
    for (const SpeakerChips::Chip& chip : row.chips)
        list.append(chip.label);
    return list;
}

TEST(SpeakerChipsRow, WhichRowTable)
{
    struct Case {
        const char* name;
        // A function rather than a ready Meeting: the loop first sets the start and the status,
        // then lets the case change the rest.
        std::function<void(Meeting&)> fill;
        QString userName;
        bool shown;
        QStringList chips;
        // Expected true where a numbered person spoke, and false where the other side is one
        // undivided "Otros".
        bool hint;
        bool importNote;
    };
    // The user's own voice never gets a chip, and persons are sorted by number and not by who
    // spoke first: 2, me, 1 gives "Persona 1", "Persona 2".
    const std::vector<Case> cases{
        {"no transcript", [](Meeting&) {}, u"Ana"_s, false, {}, false, false},
        {"only the user", [](Meeting& m) { m.transcript = spoken({Speaker::me(), Speaker::me()}); }, u"Ana"_s, false, {},
         false, false},
        {"only others", [](Meeting& m) { m.transcript = spoken({Speaker::me(), Speaker::others()}); }, u"Ana"_s, true,
         {u"Otros"_s}, false, false},
        {"persons", [](Meeting& m) { m.transcript = spoken({Speaker::person(2), Speaker::me(), Speaker::person(1)}); },
         u"Ana"_s, true, {u"Persona 1"_s, u"Persona 2"_s}, true, false},
        {"imported, nobody named as the user",
         [](Meeting& m) {
             // Relies on the loop having set startedAt before fill runs; otherwise importedAt
             // would receive a null date.
             m.importedAt = m.startedAt;
             m.transcript = spoken({Speaker::person(1), Speaker::person(2)});
             // "Ana María" only begins like the user's name. That is not a match, so the import
             // note stays.
             m.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Ana María"_s}};
         },
         u"Ana"_s, true, {u"Ana María"_s, u"Persona 2"_s}, true, true},
        {"imported, a voice named exactly as the user",
         [](Meeting& m) {
             m.importedAt = m.startedAt;
             m.transcript = spoken({Speaker::person(1), Speaker::person(2)});
             // The spaces around the name are deliberate: the chip shows it trimmed, and the
             // trimmed name equals the user's, which removes the import note.
             m.speakerNames = std::map<QString, QString>{{u"person-2"_s, u" Ana "_s}};
         },
         u"Ana"_s, true, {u"Persona 1"_s, u"Ana"_s}, true, false},
        {"imported, empty user name",
         [](Meeting& m) {
             m.importedAt = m.startedAt;
             m.transcript = spoken({Speaker::person(1)});
             // With no user name to compare against, no voice can count as the user, so the note
             // stays even though someone is called Ana.
             m.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Ana"_s}};
         },
         QString(), true, {u"Ana"_s}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting meeting;
        meeting.startedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::UTC);
        meeting.status = MeetingStatus::done;
        c.fill(meeting);
        // Just the user name is filled in; the cases here have no calendar event, so invitees play
        // no part.
        SpeakerChips::Context context;
        context.userName = c.userName;
        const SpeakerChips::Row row = SpeakerChips::row(meeting, context);
        EXPECT_EQ(row.shown, c.shown);
        EXPECT_EQ(labels(row), c.chips);
        EXPECT_EQ(row.showsHint, c.hint);
        EXPECT_EQ(row.showsImportNote, c.importNote);
    }
}

TEST(SpeakerChipsRow, InviteesMergeTargetsAndSuggestions)
{
    Meeting meeting;
    meeting.status = MeetingStatus::done;
    // Five speakers give four chips, since the user has none: index 0 is "Otros" and indexes 1 to
    // 3 are persons 1 to 3. The lookups further down depend on this.
    meeting.transcript = spoken({Speaker::me(), Speaker::others(), Speaker::person(1), Speaker::person(2), Speaker::person(3)});
    meeting.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Carla"_s}};
    // The event itself has no invitees. The names offered come from the context, and the event
    // just has to exist for them to be offered.
    meeting.calendarEvent = eventWith({});
    meeting.voiceMatches = std::map<QString, VoiceMatch>{
        {u"person-1"_s, match(u"Carla"_s, 0.876f, true)},
        {u"person-2"_s, match(u"Beto"_s, 0.71f, false)},
    };
    // Person 2 has both a voice match and a name heard, so the two kinds compete; person 3 has a
    // heard name alone.
    meeting.nameSuggestions = std::map<QString, QString>{{u"person-2"_s, u"Roberto"_s}, {u"person-3"_s, u"Diana"_s}};
    SpeakerChips::Context context;
    // Ten names, one already a chip's label.
    context.invitees = {u"Carla"_s, u"I1"_s, u"I2"_s, u"I3"_s, u"I4"_s, u"I5"_s, u"I6"_s, u"I7"_s, u"I8"_s, u"I9"_s};
    const SpeakerChips::Row row = SpeakerChips::row(meeting, context);
    // An ASSERT, because the chips are read by index below.
    ASSERT_EQ(row.chips.size(), 4u);

    for (const SpeakerChips::Chip& chip : row.chips) {
        SCOPED_TRACE(chip.label.toStdString());
        EXPECT_FALSE(chip.suggestions.contains(u"Carla"_s));
        // Ten invitees less Carla, who is already a chip's label, leaves nine. Her name is dropped
        // from all the chips and not just from her own.
        EXPECT_EQ(chip.suggestions.size(), 9);
        // The row hands over the full list of nine; cutting it to the first offeredInvitees, eight
        // here, is left to whoever shows it.
        EXPECT_EQ(chip.suggestions.mid(0, SpeakerChips::offeredInvitees),
                  (QStringList{u"I1"_s, u"I2"_s, u"I3"_s, u"I4"_s, u"I5"_s, u"I6"_s, u"I7"_s, u"I8"_s}));
        // Four chips less the chip itself. "Otros" counts as a target, the user does not.
        EXPECT_EQ(chip.mergeTargets.size(), 3u);
        for (const auto& [target, label] : chip.mergeTargets) {
            EXPECT_NE(target, chip.speaker);
            EXPECT_NE(target, Speaker::me());
            EXPECT_EQ(label, meeting.displayLabel(target));
        }
    }

    const SpeakerChips::Chip& carla = row.chips[1];
    ASSERT_TRUE(carla.recognized.has_value());
    // An automatic match counts as already recognized, so there is nothing left to confirm and no
    // suggestion is made.
    EXPECT_EQ(carla.suggestion.kind, SpeakerChips::Suggestion::Kind::none);
    // 0.876 is shown as 87 %: the share is cut down, not rounded to 88.
    EXPECT_EQ(SpeakerChips::chipHelp(carla), u"Reconocido por su voz (87 % de parecido). Clic para corregir."_s);

    // A voice match that is not automatic wins over the name heard.
    const SpeakerChips::Chip& second = row.chips[2];
    EXPECT_FALSE(second.recognized.has_value());
    EXPECT_EQ(second.suggestion.kind, SpeakerChips::Suggestion::Kind::voice);
    EXPECT_EQ(second.suggestion.name, u"Beto"_s);
    // A pending suggestion does not change the chip's own help, which stays the plain rename text.
    EXPECT_EQ(SpeakerChips::chipHelp(second), u"Renombrar a Persona 2"_s);

    const SpeakerChips::Chip& third = row.chips[3];
    EXPECT_EQ(third.suggestion.kind, SpeakerChips::Suggestion::Kind::name);
    EXPECT_EQ(third.suggestion.name, u"Diana"_s);

    // Without an event nothing is offered.
    meeting.calendarEvent.reset();
    // The context still holds its ten invitees; the row ignores them once the meeting has no
    // event.
    for (const SpeakerChips::Chip& chip : SpeakerChips::row(meeting, context).chips)
        EXPECT_TRUE(chip.suggestions.isEmpty());

    // While in work every chip is disabled and says why.
    meeting.status = MeetingStatus::summarizing;
    // Carla's voice match is still stored, yet her chip gives the waiting text too: being in work
    // takes precedence over being recognized.
    for (const SpeakerChips::Chip& chip : SpeakerChips::row(meeting, context).chips) {
        EXPECT_TRUE(chip.disabled);
        EXPECT_EQ(SpeakerChips::chipHelp(chip), u"Espera a que termine el procesamiento para renombrar"_s);
    }
}

TEST(SpeakerChipsRow, VoiceNoteTable)
{
    struct Case {
        const char* name;
        Speaker speaker;
        bool enabled;
        // Seconds this speaker was heard alone; no value stands for a meeting without a voice
        // print, which is different from too short a one.
        std::optional<double> solo;
        std::optional<QString> note;
    };
    // The rows show the order of the checks. The undivided others and the user get no note
    // whatever the rest says, and switched-off voices win even with 30 s of speech. Twenty seconds
    // exactly is enough; 19.9 is not, and is cut to "19 s" so that the text never claims 20 s are
    // too few.
    const std::vector<Case> cases{
        {"others", Speaker::others(), true, 30, std::nullopt},
        {"the user", Speaker::me(), true, 30, std::nullopt},
        {"voices off", Speaker::person(1), false, 30,
         u"Activa “Recordar voces” en Ajustes para que Kavu reconozca a esta persona en otras reuniones."_s},
        {"no voice print", Speaker::person(1), true, std::nullopt,
         u"Esta reunión se procesó con “Recordar voces” apagado: no hay voz que recordar."_s},
        {"exactly enough", Speaker::person(1), true, 20.0, u"Kavu recordará su voz con este nombre, solo en este equipo."_s},
        {"just too short", Speaker::person(1), true, 19.9,
         u"Habló muy poco (19 s) para recordar su voz: hacen falta 20 s."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerChips::voiceNote(c.speaker, c.enabled, c.solo), c.note) << c.name;
    EXPECT_EQ(SpeakerChips::percent(0.876f), 87);
    // 0.5 has an exact binary form, so cutting cannot lose a unit here and the result is 50.
    EXPECT_EQ(SpeakerChips::percent(0.5f), 50);
}

// Chained QString::arg calls would put the percentage into a marker that came in with the name.
// The name "Ana %1 %2" must come out untouched, with 50 landing in its own place.
TEST(SpeakerChipsRow, SuggestionHelpKeepsAMarkerInTheNameAsWritten)
{
    using Kind = SpeakerChips::Suggestion::Kind;
    struct Case {
        const char* name;
        SpeakerChips::Suggestion suggestion;
        QString help;
    };
    const std::vector<Case> cases{
        {"a voice", {Kind::voice, u"Marta"_s, match(u"Marta"_s, 0.876f, false)}, u"Su voz se parece a la de Marta (87 %)"_s},
        {"a name holding markers", {Kind::voice, u"Ana %1 %2"_s, match(u"Ana %1 %2"_s, 0.5f, false)},
         u"Su voz se parece a la de Ana %1 %2 (50 %)"_s},
        {"a name heard", {Kind::name, u"Luis"_s, std::nullopt}, u"Lo llamaron así en la conversación"_s},
        {"none", {Kind::none, QString(), std::nullopt}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerChips::suggestionHelp(c.suggestion), c.help) << c.name;
}

// Adds nothing to the fixture. Its own name keeps the tests that go through a page and the store
// apart from the SpeakerChipsRow ones, which need neither.
class ParticipantsPage : public test::MeetingPageModelFixture {};

TEST_F(ParticipantsPage, RenamingStoresOrClearsTheName)
{
    const QString id = addMeeting([](Meeting& m) { m.transcript = spoken({Speaker::me(), Speaker::person(1), Speaker::person(2)}); });
    auto vm = page(id);
    vm->setTab(MeetingPageViewModel::Tab::transcript);
    struct Case {
        const char* typed;
        std::optional<QString> stored;
        QString label;
    };
    // The cases run in order on one meeting, so the blank ones after "Marta" and "Lucía" prove
    // that a stored name is removed, not merely that none was written. Typing the default label
    // "Persona 1" also stores nothing.
    const std::vector<Case> cases{
        {"  Marta ", u"Marta"_s, u"Marta"_s},
        {"", std::nullopt, u"Persona 1"_s},
        {"Lucía", u"Lucía"_s, u"Lucía"_s},
        {" \t ", std::nullopt, u"Persona 1"_s},
        {"Persona 1", std::nullopt, u"Persona 1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        vm->renameSpeaker(u"person-1"_s, QString::fromUtf8(c.typed));
        const Meeting meeting = stored(id);
        std::optional<QString> name;
        // A missing map and a map without this key both count as no name, so the test does not
        // depend on which of the two is stored.
        if (meeting.speakerNames && meeting.speakerNames->contains(u"person-1"_s))
            name = meeting.speakerNames->at(u"person-1"_s);
        EXPECT_EQ(name, c.stored);
        // Chip 0 is person 1 because the user, who speaks first, has no chip; in the transcript
        // rows the same person is at index 1.
        EXPECT_EQ(vm->participantsRow().chips[0].label, c.label);
        // The transcript rows follow the name.
        EXPECT_EQ(vm->transcriptRows().data(vm->transcriptRows().index(1), MeetingTranscriptRows::speakerRole), c.label);
    }
}

TEST_F(ParticipantsPage, SuggestionsAreConfirmedOrDismissed)
{
    const QUuid profile = QUuid::createUuid();
    const QString id = addMeeting([&](Meeting& m) {
        m.transcript = spoken({Speaker::person(1), Speaker::person(2), Speaker::person(3)});
        m.voiceMatches = std::map<QString, VoiceMatch>{{u"person-1"_s, VoiceMatch{profile, u"Beto"_s, 0.7f, false}},
                                                       {u"person-3"_s, VoiceMatch{profile, u"Lola"_s, 0.9f, true}}};
        m.nameSuggestions = std::map<QString, QString>{{u"person-2"_s, u"Diana"_s}};
    });
    auto vm = page(id);

    vm->dismissNameSuggestion(u"person-2"_s);
    // It was the sole suggestion, so the field goes back to having no value instead of keeping an
    // empty map.
    EXPECT_EQ(stored(id).nameSuggestions, std::nullopt);
    // Chip 1 is person 2: the user does not speak in this meeting, so the chips start at person 1.
    EXPECT_EQ(vm->participantsRow().chips[1].suggestion.kind, SpeakerChips::Suggestion::Kind::none);

    vm->confirmSuggestion(u"person-1"_s);
    EXPECT_EQ(stored(id).displayLabel(Speaker::person(1)), u"Beto"_s);
    // The map can be dereferenced because person 3's match is still in it; confirming person 1
    // removes that one entry.
    EXPECT_FALSE(stored(id).voiceMatches->contains(u"person-1"_s));

    // "No es Lola": the automatic name goes with the match.
    change(id, [](Meeting& m) { m.rename(Speaker::person(3), u"Lola"_s); });
    vm->rejectVoiceMatch(u"person-3"_s);
    EXPECT_EQ(stored(id).displayLabel(Speaker::person(3)), u"Persona 3"_s);
    // With person 3's entry the last match is gone, and the field loses its value as the name
    // suggestions did above.
    EXPECT_EQ(stored(id).voiceMatches, std::nullopt);
}

TEST_F(ParticipantsPage, MergeAndNothingWhileInWork)
{
    const QString id = addMeeting([](Meeting& m) {
        m.transcript = spoken({Speaker::me(), Speaker::person(1), Speaker::person(2), Speaker::person(1)});
    });
    auto vm = page(id);
    // Never into the user, never into itself.
    vm->mergeSpeaker(u"person-1"_s, u"me"_s);
    vm->mergeSpeaker(u"person-1"_s, u"person-1"_s);
    // Both refused merges left the list as it was. speakers() names person 1 once although two
    // lines are theirs.
    EXPECT_EQ(stored(id).speakers(), (std::vector<Speaker>{Speaker::me(), Speaker::person(1), Speaker::person(2)}));

    // The status changes after the page was made, so the page has to go by the current state of
    // the meeting.
    change(id, [](Meeting& m) { m.status = MeetingStatus::transcribing; });
    // Four kinds of edit are tried while the meeting is being transcribed. The checks below would
    // show a lost or added speaker or a stored name.
    vm->mergeSpeaker(u"person-2"_s, u"person-1"_s);
    vm->renameSpeaker(u"person-1"_s, u"Marta"_s);
    vm->reassignLine(0, u"person-2"_s);
    vm->reassignToNewPerson(0);
    EXPECT_EQ(stored(id).speakers(), (std::vector<Speaker>{Speaker::me(), Speaker::person(1), Speaker::person(2)}));
    EXPECT_EQ(stored(id).speakerNames, std::nullopt);
    EXPECT_TRUE(vm->isBusy());

    change(id, [](Meeting& m) { m.status = MeetingStatus::done; });
    // The same call that was ignored above now works: the first speaker's lines go to the second,
    // so person 2 disappears.
    vm->mergeSpeaker(u"person-2"_s, u"person-1"_s);
    EXPECT_EQ(stored(id).speakers(), (std::vector<Speaker>{Speaker::me(), Speaker::person(1)}));
}

TEST_F(ParticipantsPage, LineMenuOffersEveryoneElse)
{
    const QString id = addMeeting([](Meeting& m) {
        m.transcript = spoken({Speaker::me(), Speaker::person(2), Speaker::others(), Speaker::person(1)});
        m.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Marta"_s}};
    });
    auto vm = page(id);
    QStringList raws;
    QStringList names;
    for (const QVariant& item : vm->reassignMenu(1)) {
        raws.append(item.toMap()[u"raw"_s].toString());
        names.append(item.toMap()[u"label"_s].toString());
    }
    EXPECT_EQ(raws, (QStringList{u"me"_s, u"others"_s, u"person-1"_s}));
    EXPECT_EQ(names, (QStringList{Speaker::me().localizedLabel(), u"Otros"_s, u"Marta"_s}));
    // The transcript has four lines, 0 to 3. An index past the end or below zero gives an empty
    // menu.
    EXPECT_TRUE(vm->reassignMenu(9).isEmpty());
    EXPECT_TRUE(vm->reassignMenu(-1).isEmpty());

    // The raw value of a menu entry is what reassignLine takes.
    vm->reassignLine(1, u"me"_s);
    EXPECT_EQ(stored(id).transcript[1].speaker, Speaker::me());
}

TEST_F(ParticipantsPage, AnotherPersonIsOneAboveTheHighest)
{
    const QString id = addMeeting([](Meeting& m) {
        // Persons 1 and 3 leave a gap at 2. The new person becomes 4, so a number that is not in
        // use below the highest is not filled.
        m.transcript = spoken({Speaker::person(1), Speaker::person(3), Speaker::me()});
    });
    auto vm = page(id);
    vm->reassignToNewPerson(2);
    EXPECT_EQ(stored(id).transcript[2].speaker, Speaker::person(4));
    // Without minutes the notice stays away.
    EXPECT_EQ(stored(id).linesReassigned, std::nullopt);
    EXPECT_FALSE(vm->showsReassignedNotice());
    // The user's only line went to person 4, so a new chip appears at the end.
    EXPECT_EQ(labels(vm->participantsRow()), (QStringList{u"Persona 1"_s, u"Persona 3"_s, u"Persona 4"_s}));

    change(id, [](Meeting& m) { m.summary = u"Resumen"_s; });
    // Person 4 is now the highest, so the next is 5. This time the meeting has a summary, which
    // the change may have made outdated, and the notice appears.
    vm->reassignToNewPerson(0);
    EXPECT_EQ(stored(id).transcript[0].speaker, Speaker::person(5));
    EXPECT_TRUE(vm->showsReassignedNotice());
}

TEST_F(ParticipantsPage, IsMarkedTable)
{
    const QString id = addMeeting([](Meeting& m) {
        m.transcript = spoken({Speaker::me(), Speaker::person(1), Speaker::me(), Speaker::person(1)});
        m.transcript[3].text = u"palabra buscada"_s;
        m.summary = u"Nada que ver"_s;
    });
    auto vm = page(id);
    // A jump marks on any tab and stays while find points elsewhere.
    vm->showMoment(4);
    EXPECT_TRUE(vm->isMarked(1));
    vm->openFind();
    vm->setFindQuery(u"buscada"_s);
    // A transcript target is "line-" followed by the line's index.
    EXPECT_EQ(vm->findTargetValue(), u"line-3"_s);
    EXPECT_TRUE(vm->isMarked(1));
    EXPECT_TRUE(vm->isMarked(3));
    EXPECT_FALSE(vm->isMarked(0));
    vm->setTab(MeetingPageViewModel::Tab::summary);
    EXPECT_TRUE(vm->isMarked(1));
    EXPECT_FALSE(vm->isMarked(3));
}

TEST_F(ParticipantsPage, ClosedFindBarPaintsNothing)
{
    const QString id = addMeeting([](Meeting& m) {
        m.transcript = spoken({Speaker::me()});
        m.transcript[0].text = u"palabra buscada"_s;
    });
    auto vm = page(id);
    vm->setTab(MeetingPageViewModel::Tab::transcript);
    // The query is set while the bar is still closed. It is kept but must not colour anything yet.
    vm->setFindQuery(u"buscada"_s);
    EXPECT_FALSE(vm->showFind());
    EXPECT_FALSE(vm->transcriptRows().textAt(0).contains(u"background-color"_s));
    vm->openFind();
    // Opening the bar paints the earlier query at once, without setting it again. The colour shows
    // up as a background style in the row's rich text.
    EXPECT_TRUE(vm->transcriptRows().textAt(0).contains(u"background-color"_s));
}

} // namespace
