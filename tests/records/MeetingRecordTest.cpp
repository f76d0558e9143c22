/*
 * Checks how a meeting turns into JSON bytes and back. Most tests start from one of two fixtures:
 * a meeting with its fields filled in, which is changed and encoded, or the smallest JSON object
 * that still decodes, changed to hold odd values. Earlier tests settle the written form and which
 * values are tolerated or refused. Later ones hold the decoder to Qt's parser: the same bytes go
 * through the simdjson route and through QJsonDocument, and both must give the same meeting or the
 * same error text. Each of those tests reuses one SimdJsonParser, so anything a reading leaves
 * behind would show in the next.
 */
#include "records/Meeting.h"
#include "records/MeetingLength.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <array>
#include <limits>
#include <string_view>

using namespace kavu;

namespace {

// The smallest object the decoder is expected to take. The strict cases each change one thing in
// it, so a refusal can only come from that change. The empty transcript has to be there, because a
// document without one is an error, while the end date, notes and summary can simply be absent.
QJsonObject minimal()
{
    return QJsonObject{
        {"id", "2026-03-04_10-00-00"},
        {"title", "Zoom · 4 mar 2026"},
        {"appName", "Zoom"},
        {"startedAt", "2026-03-04T10:00:00Z"},
        {"status", "done"},
        {"transcript", QJsonArray{}},
    };
}

// Serialises the object first, so a test exercises the whole way in from bytes, text parsing
// included, and not just the mapping from a QJsonObject.
JsonResult<Meeting> read(const QJsonObject& o)
{
    return Meeting::decode(QJsonDocument(o).toJson());
}

// The speaker is a QJsonValue rather than a string so that a strict case can pass a number, as in
// segment(4). The other three values are valid, which leaves the speaker as the only thing under
// test.
QJsonObject segment(const QJsonValue& speaker)
{
    return QJsonObject{{"speaker", speaker}, {"start", 1.5}, {"end", 2.5}, {"text", "hola"}};
}

// Two calls do not give equal meetings: the added task and the voice match each get a new random
// UUID. A test that compares must keep one result, or copy those two fields across. Dates are
// whole seconds in UTC because the file keeps no fractions, and a fraction here would make the
// round trip fail.
Meeting full()
{
    Meeting m;
    m.id = "2026-03-04_10-00-00";
    m.title = "Zoom · 4 mar";
    m.appName = "Zoom";
    m.startedAt = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0), QTimeZone::UTC);
    m.endedAt = m.startedAt.addSecs(3600);
    m.status = MeetingStatus::summarizing;
    m.statusDetail = "En cola";
    m.transcript = {{Speaker::me(), 0.5, 2.25, "Hola"}, {Speaker::person(2), 3, 4, "Buenas"}};
    m.summary = "## Resumen\n- [ ] Enviar informe — Persona 2";
    m.speakerNames = std::map<QString, QString>{{"person-2", "Irene"}};
    m.templateKind = MeetingTemplate::oneOnOne;
    m.templateChosenByUser = true;
    m.claudeUsage = ClaudeUsage{10, 20, 30, 40, 2, 0.25};
    m.summaryModel = "claude-sonnet-5-5";
    m.summaryFeedback = SummaryFeedback{SummaryFeedback::Rating::good, {SummaryFeedback::Issue::tooLong}, "",
                                        m.startedAt, std::nullopt};
    m.customTitle = "Semanal";
    // List order counts in equality, so a writer or reader that sorted the tags would turn b, a
    // into a, b and fail the round trip.
    m.projectTags = std::vector<QString>{"b", "a"};
    // Set but empty, which is not the same as unset: an optional holding an empty list does not
    // equal an empty optional, so the list has to be written and come back as a list.
    m.excludedProjects = std::vector<QString>{};
    m.suggestedProject = "a";
    m.calendarEvent = CalendarEvent{"apple", "E1", "Semanal", m.startedAt, m.startedAt.addSecs(1800),
                                    {{"Irene", "irene@example.com"}, {"Luis", std::nullopt}}, std::nullopt, true, "zoom"};
    m.addedTasks = std::vector<AddedTask>{{QUuid::createUuid(), "Llamar", "Luis", m.startedAt}};
    // One context has its number and the other has none, so a single round trip covers both the
    // present and the absent value. The invitees above do the same for the address.
    m.taskContexts = std::map<QString, TaskContext>{{"enviar informe", {"Lo pidió Irene", 12.5}}, {"otra", {"x", std::nullopt}}};
    m.linesReassigned = false;
    m.notes = "notas";
    m.eventChoicePending = false;
    m.autoTitle = "Auto";
    m.suggestedSeries = "Semanal";
    m.seriesSuggestionDismissed = true;
    m.continuationOf = "2026-03-03_10-00-00";
    m.incompleteChannel = "system";
    m.calendarResolved = true;
    m.dismissedProjects = std::vector<QString>{"c"};
    m.voiceMatches = std::map<QString, VoiceMatch>{{"person-2", {QUuid::createUuid(), "Irene", 0.82f, true}}};
    m.nameSuggestions = std::map<QString, QString>{{"person-2", "Irene"}};
    m.importedAt = m.startedAt;
    m.importedFileHash = "abc";
    return m;
}

} // namespace

TEST(MeetingRecord, EveryFieldRoundTrips)
{
    const Meeting m = full();
    const auto bytes = m.encode();
    // ASSERT rather than EXPECT, because the following lines dereference the result and that needs
    // a value in it.
    ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
    const auto back = Meeting::decode(*bytes);
    ASSERT_TRUE(back) << back.error().message.toStdString();
    EXPECT_EQ(*back, m);
    // Widened to a double, 0.82f is about 0.81999999285. A file holding that long form would still
    // read back to the same float, so this line cannot tell the two apart; the text search after
    // it can.
    EXPECT_EQ(back->voiceMatches->at("person-2").similarity, 0.82f);
    // The float keeps its own short form in the file.
    EXPECT_TRUE(bytes->contains("\"similarity\": 0.82")) << bytes->toStdString();
}

TEST(MeetingRecord, KeysAreSortedAndUnsetFieldsLeftOut)
{
    const auto bytes = full().encode();
    ASSERT_TRUE(bytes);
    const QString text = QString::fromUtf8(*bytes);
    // Compares where two quoted key names first occur in the text. The quotes are part of the
    // search, so a name is matched whole and not as the beginning of a longer key.
    const auto before = [&](const char* a, const char* b) {
        return text.indexOf(QStringLiteral("\"%1\"").arg(a)) < text.indexOf(QStringLiteral("\"%1\"").arg(b));
    };
    EXPECT_TRUE(before("addedTasks", "appName"));
    EXPECT_TRUE(before("appName", "autoTitle"));
    EXPECT_TRUE(before("calendarEvent", "calendarResolved"));
    EXPECT_TRUE(before("calendarResolved", "claudeUsage"));
    EXPECT_TRUE(text.contains("\n    \"")); // pretty-printed

    Meeting bare = full();
    bare.summary.reset();
    bare.notes.reset();
    // The event has a notes key of its own. Both have to be unset before one search of the text
    // can show that the key is gone.
    bare.calendarEvent->notes.reset();
    bare.summaryFeedback->model.reset();
    const QString bareText = QString::fromUtf8(*bare.encode());
    // The closing quote matters: summaryFeedback is still set, and a search without the quote
    // would find it.
    EXPECT_FALSE(bareText.contains("\"summary\""));
    EXPECT_FALSE(bareText.contains("\"notes\""));
    EXPECT_FALSE(bareText.contains("\"model\""));
    // An unset value must not appear as null at any depth. The invitee without an address and the
    // task context without its number are covered here too.
    EXPECT_FALSE(bareText.contains("null"));
    EXPECT_TRUE(bareText.contains("\"comment\": \"\""));
}

TEST(MeetingRecord, DatesAreWrittenUtcWithWholeSeconds)
{
    Meeting m = full();
    // 11:00:00.789 at one hour ahead of UTC is 10:00:00.789 UTC, so the expected text shows both
    // the shift of the hour and the dropped 789 milliseconds.
    m.startedAt = QDateTime(QDate(2026, 3, 4), QTime(11, 0, 0, 789), QTimeZone::fromSecondsAheadOfUtc(3600));
    const auto bytes = m.encode();
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->contains("\"startedAt\": \"2026-03-04T10:00:00Z\""));
    const auto back = Meeting::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->startedAt.toMSecsSinceEpoch() % 1000, 0);
}

// A meeting's length is the same before its file is written and after it is
// read again, whatever fractions of a second the clock gave.
TEST(MeetingRecord, LengthIsTheSameBeforeAndAfterAWriteAndRead)
{
    const QDateTime second(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::UTC);
    // One second before the epoch, where milliseconds since 1970 are negative and rounding down
    // differs from cutting towards zero.
    const QDateTime lastOf1969(QDate(1969, 12, 31), QTime(23, 59, 59), QTimeZone::UTC);
    const QDateTime now = second.addMSecs(45'700);
    struct Case {
        const char* label;
        QDateTime base;
        qint64 startMs;
        std::optional<qint64> endMs; // none: still running, to `now`
        qint64 seconds;
    };
    // The expected lengths come from cutting each instant down to its second and then subtracting.
    // 600 and 30,200 ms are seconds 0 and 30, giving 30 although 29.6 s passed; 200 and 30,600 ms
    // also give 30. A running meeting ends at 45,700 ms, so 45. An end before the start gives 0,
    // not a negative length. Around 1970 the instants are -500 and +500 ms, seconds -1 and 0, so
    // 1; cutting towards zero would make both 0 and lose that second.
    const std::vector<Case> cases{
        {"29.6 s apart, 30 whole seconds", second, 600, 30'200, 30},
        {"30.4 s apart, 30 whole seconds", second, 200, 30'600, 30},
        {"a millisecond across a second", second, 999, 1'000, 1},
        {"running: up to now", second, 300, std::nullopt, 45},
        {"an end before the start", second, 5'000, 1'000, 0},
        {"across the start of 1970", lastOf1969, 500, 1'500, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Meeting m = full();
        m.startedAt = c.base.addMSecs(c.startMs);
        m.endedAt = c.endMs ? std::optional(c.base.addMSecs(*c.endMs)) : std::nullopt;
        // Measured here on the fractions as given and again below on the dates the file kept.
        // Subtracting first and rounding down afterwards would give 29 here and 30 after the read
        // in the first case.
        EXPECT_EQ(lengthInSeconds(m, now), c.seconds);
        const auto bytes = m.encode();
        ASSERT_TRUE(bytes);
        const auto back = Meeting::decode(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(lengthInSeconds(*back, now), c.seconds);
    }
}

// JSON has no way to write NaN or infinity, so encode has to fail for the whole meeting instead of
// leaving the number out or replacing it.
TEST(MeetingRecord, NonFiniteNumbersRefuseTheSave)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each entry spoils one number in a different place: in the transcript, in an optional struct
    // and in the values of two maps. The last one is a float, which needs the check as much as the
    // doubles do.
    std::vector<std::function<void(Meeting&)>> spoil = {
        [&](Meeting& m) { m.transcript[0].start = nan; },
        [&](Meeting& m) { m.transcript[1].end = inf; },
        [&](Meeting& m) { m.claudeUsage->costUSD = nan; },
        [&](Meeting& m) { m.taskContexts->begin()->second.at = nan; },
        [&](Meeting& m) { m.voiceMatches->begin()->second.similarity = std::numeric_limits<float>::quiet_NaN(); },
    };
    for (std::size_t i = 0; i < spoil.size(); ++i) {
        // A new meeting for each case, so the refusal comes from that one number and not from an
        // earlier change.
        Meeting m = full();
        spoil[i](m);
        EXPECT_FALSE(m.encode()) << "case " << i;
    }
}

TEST(MeetingRecord, LenientValuesReadAsTheirFallbacks)
{
    QJsonObject o = minimal();
    // Known keys holding unknown words: the status falls back to failed and the template to
    // general. The same keys holding a number are refused in the strict test, so the leniency
    // covers the word and not the type.
    o["status"] = "archived";
    o["template"] = "retro";
    // What follows the prefix is read as an integer, sign allowed: +3 gives 3, -1 stays -1 and 007
    // gives 7. With nothing after the prefix, a trailing letter as in 1a, another case as in Me,
    // or no text at all, the speaker becomes others.
    o["transcript"] = QJsonArray{segment("person-12"), segment("person-+3"), segment("person--1"), segment("person-"),
                                 segment("person-1a"), segment("Me"), segment(""), segment("person-007")};
    o["summaryFeedback"] = QJsonObject{};
    o["unknownKey"] = 5;
    o["summary"] = QJsonValue::Null;
    const auto m = read(o);
    ASSERT_TRUE(m) << m.error().message.toStdString();
    EXPECT_EQ(m->status, MeetingStatus::failed);
    EXPECT_EQ(m->templateKind, MeetingTemplate::general);
    const std::vector<Speaker> expected = {Speaker::person(12), Speaker::person(3), Speaker::person(-1), Speaker::others(),
                                           Speaker::others(), Speaker::others(), Speaker::others(), Speaker::person(7)};
    // The sizes have to match before the loop indexes both lists.
    ASSERT_EQ(m->transcript.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(m->transcript[i].speaker, expected[i]) << i;
    // The raw value follows the number and not the text that was read: -1 gives the double hyphen
    // again, while 007 loses its zeros.
    EXPECT_EQ(m->transcript[2].speaker.rawValue(), "person--1");
    EXPECT_EQ(m->transcript[7].speaker.rawValue(), "person-7");
    // An empty feedback object still counts as feedback, with the rating bad. A feedback that is
    // not an object fails the whole document instead.
    EXPECT_EQ(m->summaryFeedback->rating, SummaryFeedback::Rating::bad);
    EXPECT_FALSE(m->summary.has_value());

    // Unknown keys are not carried along, so reading a file and saving it again drops them. A null
    // summary reads as unset and is therefore not written either.
    const QByteArray written = *m->encode();
    EXPECT_FALSE(written.contains("unknownKey"));
    EXPECT_FALSE(written.contains("\"summary\""));
}

// One wrong value, even deep inside an optional part, makes the whole meeting unreadable; it is
// neither skipped nor replaced by a default.
TEST(MeetingRecord, StrictValuesMakeTheDocumentUnreadable)
{
    struct Case { const char* what; std::function<void(QJsonObject&)> spoil; };
    const Case cases[] = {
        {"no transcript", [](QJsonObject& o) { o.remove("transcript"); }},
        {"null transcript", [](QJsonObject& o) { o["transcript"] = QJsonValue::Null; }},
        {"numeric status", [](QJsonObject& o) { o["status"] = 3; }},
        {"missing id", [](QJsonObject& o) { o.remove("id"); }},
        {"numeric title", [](QJsonObject& o) { o["title"] = 1; }},
        {"date in another form", [](QJsonObject& o) { o["startedAt"] = "04/03/2026"; }},
        {"segment without end", [](QJsonObject& o) { o["transcript"] = QJsonArray{QJsonObject{{"speaker", "me"}, {"start", 1}, {"text", "x"}}}; }},
        {"numeric speaker", [](QJsonObject& o) { o["transcript"] = QJsonArray{segment(4)}; }},
        {"template not a string", [](QJsonObject& o) { o["template"] = 1; }},
        {"feedback a string", [](QJsonObject& o) { o["summaryFeedback"] = "good"; }},
        {"usage without calls", [](QJsonObject& o) {
             // The counters other than calls are all present, so only the absent key can be the
             // cause. The event, invitee, voice match and added task cases below are built the
             // same way, complete but for one thing.
             o["claudeUsage"] = QJsonObject{{"inputTokens", 1}, {"outputTokens", 1}, {"cacheReadTokens", 0}, {"cacheWriteTokens", 0}, {"costUSD", 0.1}};
         }},
        {"event without hasVideoLink", [](QJsonObject& o) {
             o["calendarEvent"] = QJsonObject{{"source", "apple"}, {"eventID", "e"}, {"title", "t"}, {"start", "2026-03-04T10:00:00Z"},
                                              {"end", "2026-03-04T11:00:00Z"}, {"invitees", QJsonArray{}}};
         }},
        {"invitee without name", [](QJsonObject& o) {
             o["calendarEvent"] = QJsonObject{{"source", "apple"}, {"eventID", "e"}, {"title", "t"}, {"start", "2026-03-04T10:00:00Z"},
                                              {"end", "2026-03-04T11:00:00Z"}, {"invitees", QJsonArray{QJsonObject{{"email", "a@b"}}}},
                                              {"hasVideoLink", false}};
         }},
        {"voice match with a bad id", [](QJsonObject& o) {
             o["voiceMatches"] = QJsonObject{{"person-1", QJsonObject{{"profileID", "nope"}, {"name", "A"}, {"similarity", 0.7}, {"isAutomatic", true}}}};
         }},
        // Narrowed to a float it would be infinity, which no save takes.
        {"voice match similarity beyond a float", [](QJsonObject& o) {
             o["voiceMatches"] = QJsonObject{{"person-1", QJsonObject{{"profileID", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, {"name", "A"}, {"similarity", 1e39}, {"isAutomatic", true}}}};
         }},
        {"added task without createdAt", [](QJsonObject& o) {
             o["addedTasks"] = QJsonArray{QJsonObject{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, {"text", "x"}}};
         }},
        {"speaker names holding a number", [](QJsonObject& o) { o["speakerNames"] = QJsonObject{{"me", 1}}; }},
    };
    for (const auto& c : cases) {
        QJsonObject o = minimal();
        c.spoil(o);
        const auto m = read(o);
        EXPECT_FALSE(m) << c.what;
        // error() may only be called on a failed result, so the message is looked at only when the
        // decode did fail.
        if (!m) {
            EXPECT_FALSE(m.error().message.isEmpty()) << c.what;
        }
    }
    // The control for the loop: if the untouched object did not decode, every case above would
    // pass without testing anything.
    EXPECT_TRUE(read(minimal())) << "the minimal document itself is readable";
    // Valid JSON with a list at the top level, then text that is not JSON: the decoder has a
    // separate message for each.
    EXPECT_FALSE(Meeting::decode("[]"));
    EXPECT_FALSE(Meeting::decode("{ broken"));
}

TEST(MeetingRecord, EqualityFollowsListOrderButNotMapInsertion)
{
    Meeting a = full(), b = full();
    // Lines up the two fields that hold random ids; the rest of the two meetings is equal already.
    b.addedTasks = a.addedTasks;
    b.voiceMatches = a.voiceMatches;
    EXPECT_EQ(a, b);
    b.projectTags = std::vector<QString>{"a", "b"};
    EXPECT_NE(a, b);

    Meeting c = a, d = a;
    c.speakerNames = std::map<QString, QString>{{"me", "Ana"}, {"person-2", "Irene"}};
    // Filled in the opposite order to the map above. std::map sorts by key, so both hold me before
    // person-2 and compare equal.
    std::map<QString, QString> other;
    other.emplace("person-2", "Irene");
    other.emplace("me", "Ana");
    d.speakerNames = other;
    EXPECT_EQ(c, d);
    d.speakerNames.reset();
    EXPECT_NE(c, d);
}

// Meeting files are parsed with simdjson where it reads them as Qt's parser
// does, and with Qt's parser otherwise: either way a file reads to the same
// meeting, or fails with the same text, as through Qt's parser alone.
void expectReadAsThroughQt(const QByteArray& bytes, SimdJsonParser& parser)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The reference is put together from QJsonDocument and fromJson, with the two parse messages
    // spelled out, byte offset included. Changing those texts in the decoder means changing them
    // here as well.
    const JsonResult<Meeting> expected
        = error.error != QJsonParseError::NoError
        ? std::unexpected(JsonError{QStringLiteral("meeting: not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset)})
        : !document.isObject() ? std::unexpected(JsonError{QStringLiteral("meeting: the document is not a JSON object")})
                               : Meeting::fromJson(document.object());
    const auto actual = Meeting::decode(bytes, parser);
    // A failed ASSERT returns only from this helper, so a caller that loops has to ask
    // HasFatalFailure to stop. The check comes first because the lines below take the value or the
    // error out of both results.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << bytes.toStdString();
    if (expected)
        EXPECT_EQ(*actual, *expected) << bytes.toStdString();
    else
        EXPECT_EQ(actual.error().message, expected.error().message) << bytes.toStdString();
}

TEST(MeetingRecord, EveryFileReadsAsThroughQtsParser)
{
    // The object is left open here; doc adds the transcript, the extra keys and the closing brace.
    const QByteArray head = R"({"id":"m","title":"t","appName":"a","startedAt":"2026-01-02T03:04:05Z","status":"done")";
    // Both arguments are pasted in as raw text, so a case can hold a malformed number or repeat a
    // key from the head, which a QJsonObject could not express.
    const auto doc = [&](const char* segment, const QByteArray& extra) {
        return head + R"(,"transcript":[{"speaker":"me","start":)" + segment + R"(,"end":2,"text":"hola"}])" + extra + "}";
    };
    // The flag tells whether parseObject takes the bytes, not whether a meeting comes out. A true
    // zero such as 0e-999 is taken, but 1e-400 and 2e-324, which are not zero yet round to it, are
    // left to Qt's parser even under an unknown key; 5e-324, the smallest double, is taken. Inside
    // a string such digits do not count. 1e400, a 20-digit integer, a lone surrogate, a raw tab, a
    // bad UTF-8 byte and trailing text are left to Qt too, while a leading byte order mark is
    // taken.
    const struct {
        QByteArray bytes;
        bool bySimdjson;
    } cases[] = {
        {doc("1.5", ""), true},
        {doc("1.5", R"(,"summary":null,"speakerNames":{"me":"Ana","person-2":"Luis"},"unknown":[1,{"x":null}])"), true},
        {doc("1.5", R"(,"id":"other")"), true},
        {doc("1.5", R"(,"speakerNames":{"me":1,"me":"Ana"})"), true},
        {doc("1.5", R"(,"speakerNames":{"me":"Ana","me":1})"), true},
        {doc("1.5", R"(,"status":3)"), true},
        {doc("1.5", R"(,"transcript":null)"), true},
        {doc("1.5", R"(,"claudeUsage":{"inputTokens":9223372036854775808,"outputTokens":1,"cacheReadTokens":0,"cacheWriteTokens":0,"calls":1,"costUSD":0.5})"), true},
        {doc("1.5", R"(,"voiceMatches":{"me":{"profileID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"A","similarity":1e39,"isAutomatic":true}})"), true},
        {doc("1.5", R"(,"summaryFeedback":{"rating":"good","issues":["tooLong",3],"comment":7,"date":"2026-01-02T03:04:05Z"})"), true},
        {doc("1.5", R"(,"summaryFeedback":"bien")"), true},
        {doc(R"("1.5")", ""), true},
        {doc("0.0", ""), true},
        {doc("-0.0", ""), true},
        {doc("0e-999", ""), true},
        {doc("1.5", R"(,"voiceMatches":{"me":{"profileID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"A","similarity":-0.0,"isAutomatic":true}})"), true},
        {doc("0.0", R"(,"unknown":[1e-400])"), false},
        {doc("0.0", R"(,"notes":"1e-400","unknown":[1e-400])"), false},
        {doc("0.0", R"(,"notes":"\"1e-400\\","unknown":[1e-400])"), false},
        {doc("0.0", R"(,"notes":"\"1e-400\\")"), true},
        {doc("1e-400", ""), false},
        {doc("0.0", R"(,"unknown":[0.)" + QByteArray(400, '0') + "1]"), false},
        {doc("2e-324", ""), false},
        {doc("5e-324", ""), true},
        {doc("1e-310", ""), true},
        {doc("1e400", ""), false},
        {doc("99999999999999999999", ""), false},
        {doc("1.", ""), false},
        {doc("1.5", R"(,"unknown":[1e-400])"), false},
        {doc("1.5", R"(,"notes":"\ud800")"), false},
        {doc("1.5", ",\"notes\":\"tab\there\""), false},
        {doc("1.5", ",\"notes\":\"\xff\""), false},
        {doc("1.5", "") + " x", false},
        {"\xef\xbb\xbf" + doc("1.5", ""), true},
        {"[]", false},
        {"", false},
        {"{", false},
    };
    SimdJsonParser parser;
    for (const auto& c : cases) {
        // The comparison alone would also pass if every file went to Qt's parser, so the line
        // after it checks the route as well.
        expectReadAsThroughQt(c.bytes, parser);
        EXPECT_EQ(parser.parseObject(c.bytes).has_value(), c.bySimdjson) << c.bytes.toStdString();
    }
}

// Other writers write a zero as 0.0 (or -0.0, 0e0), whole numbers with a
// fraction, exponents and escapes: such a file reads on the fast path, its
// transcript left undecoded, to the meeting Qt's parser gives.
TEST(MeetingRecord, NumbersAndTextsAsOtherWritersWriteThemReadOnTheFastPath)
{
    const auto doc = [](const char* start, const char* end, const char* text, const char* extra) {
        return QByteArray(R"({"id": "m", "title": "t", "appName": "a", "startedAt": "2026-01-02T03:04:05Z", "status": "done", )")
            + R"("transcript": [{"speaker": "me", "start": )" + start + R"(, "end": )" + end + R"(, "text": )" + text
            + R"(}, {"speaker": "person-2", "start": 2.5, "end": 3, "text": "y"}])" + extra + "}";
    };
    // Counts spelled 10.0, 2.0 or 1e2 are still whole numbers and have to be accepted where a
    // count is expected.
    const char* usage = R"(, "claudeUsage": {"inputTokens": 10.0, "outputTokens": 0.0, "cacheReadTokens": 0, "cacheWriteTokens": 1e2, "calls": 2.0, "costUSD": 0.0})";
    const char* match = R"(, "voiceMatches": {"person-2": {"profileID": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "Irene", "similarity": -0.0, "isAutomatic": true}})";
    // The zeros stay zero whatever their exponent or sign, so none of them counts as a number too
    // small to hold. The last case has 1e-400 inside a note, where it is only text and must not
    // push the file off the fast path.
    const QByteArray cases[] = {
        doc("0.0", "2.0", R"("hola")", ""),
        doc("-0.0", "2", R"("hola")", ""),
        doc("0e0", "2e0", R"("hola")", ""),
        doc("0.000", "1.5E+1", R"("hola")", ""),
        doc("0E-5", "2", R"("hola")", ""),
        doc("-0", "2", R"("hola")", ""),
        doc("0e-999", "2", R"("hola")", ""),
        doc("1e-05", "2", R"("caf\u00e9 \"x\" \ud83d\ude00 \/ \n")", ""),
        doc("0.0", "2.0", R"("hola")", usage),
        doc("1", "2", R"("hola")", usage),
        doc("0.0", "2.0", R"("hola")", match),
        doc("0.0", "2.0", R"("hola")", R"(, "notes": "0.0 y 1e-400", "summary": "\u00bfs\u00ed?")"),
    };
    SimdJsonParser parser;
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        const auto fast = Meeting::decode(bytes, parser);
        ASSERT_TRUE(fast) << fast.error().message.toStdString();
        // A successful decode does not tell which route ran, since both give the same meeting. The
        // undecoded transcript does, and it is asked for before the comparison below looks at the
        // segments.
        EXPECT_TRUE(fast->transcript.isUndecoded());
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        ASSERT_TRUE(document.isObject());
        const auto slow = Meeting::fromJson(document.object());
        ASSERT_TRUE(slow) << slow.error().message.toStdString();
        EXPECT_EQ(*fast, *slow);
        // Written back alike too: a -0.0 read as 0 stays 0.
        const auto written = fast->encode();
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, slow->encode().value());
    }
}

// The transcript, most of a file, is read without simdjson's tree of the
// whole document, in a reading of its own: every file still reads as
// through Qt's parser, whatever byte of it is changed.
TEST(MeetingRecord, EveryFileReadsAsThroughQtsParserWhateverByteIsChanged)
{
    Meeting m = full();
    // A feedback whose date is spoilt reads as dated now, which differs from
    // one reading to the next.
    m.summaryFeedback.reset();
    // Values whose written form is delicate: a whole zero, an end of 1e21, escaped quotes, a
    // backslash, a newline, accented letters of two bytes and an empty text.
    m.transcript = {{Speaker::me(), 0, 2.25, "Hola \"tú\", \\ ya\n"},
                    {Speaker::person(2), 3, 1e21, ""},
                    {Speaker::person(12), 4.5, 5, "Buenas"}};
    const auto encoded = m.encode();
    ASSERT_TRUE(encoded);
    // The file on one line, and as written, indented, where only the
    // transcript is changed (the rest is read as before, by the full parse).
    const QByteArray compact = QJsonDocument::fromJson(*encoded).toJson(QJsonDocument::Compact);
    const qsizetype transcript = encoded->indexOf("\"transcript\"");
    // indexOf gives -1 for a missing key, and the byte loop below would then start in front of the
    // buffer.
    ASSERT_GE(transcript, 0);
    // The range includes from and excludes to. For the indented file it starts at the quote
    // opening the transcript key. The last text key lies in the last segment, the next closing
    // bracket ends the list, and adding 2 takes in that bracket and the byte after it.
    const struct {
        QByteArray bytes;
        qsizetype from;
        qsizetype to;
    } bases[] = {
        {compact, 0, compact.size()},
        {*encoded, transcript, encoded->indexOf(']', encoded->lastIndexOf("\"text\"")) + 2},
    };
    // The writer's transcript is a plain list, read the quick way.
    static constexpr std::array<std::string_view, 4> keys = {"speaker", "start", "end", "text"};
    SimdJsonParser parser;
    EXPECT_TRUE(parser.parseObjectReadingList(*encoded, "transcript", keys, [](auto) { return true; }));

    // The characters that give JSON its structure, with a digit, a point, a letter and a space, so
    // one change can open or close a string or a list, alter a number or break a word.
    const char replacements[] = {'"', '\\', ',', ':', '{', '}', '[', ']', '0', '.', 'x', ' '};
    for (const auto& base : bases) {
        expectReadAsThroughQt(base.bytes, parser);
        for (qsizetype at = base.from; at < base.to; ++at) {
            // Near the start of the file at - 20 is negative; mid then begins at 0 and gives a
            // shorter excerpt.
            SCOPED_TRACE(testing::Message() << "byte " << at << " of " << base.bytes.mid(at - 20, 40).toStdString());
            QByteArray changed = base.bytes;
            // Removing a byte shifts everything after it, while the replacements below keep the
            // length, so offsets in error messages are compared under both kinds of change.
            changed.remove(at, 1);
            expectReadAsThroughQt(changed, parser);
            for (const char c : replacements) {
                if (base.bytes[at] == c)
                    continue;
                // Starts again from the base so that exactly one byte differs; changed still holds
                // the previous edit.
                changed = base.bytes;
                changed[at] = c;
                expectReadAsThroughQt(changed, parser);
            }
            // A fatal failure ended only the helper. Stopping here keeps one disagreement from
            // being reported again for the remaining bytes.
            if (HasFatalFailure())
                return;
        }
    }
}
