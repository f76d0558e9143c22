/*
 * Checks that a meeting whose transcript stays undecoded until it is first read cannot be told
 * from one read whole by Qt's parser. Tests build a meeting file as JSON text, read it through
 * both readEagerly() and Meeting::decode(), and compare segments, written bytes or error texts.
 * Copies share one decoding, which isUndecoded() and the static decodeCount() make visible. Order
 * matters for that reason: the undecoded state has to be checked before anything reads the
 * segments. The last test packs many transcripts into shared blocks and reads them after the
 * blocks object has gone.
 */
#include "records/Meeting.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <barrier>
#include <thread>

using namespace kavu;

namespace {

// A meeting file around `transcript`, the JSON text of its array.
QByteArray meetingFile(const char* transcript)
{
    // The transcript goes in as raw text, so a table can hold forms that a JSON builder would not
    // write, such as a repeated key or 1.5e3.
    return QByteArray(R"({"id": "m", "title": "t", "appName": "Zoom", "startedAt": "2024-01-01T09:00:00Z",
                         "status": "done", "summary": "## Resumen", "transcript": )")
        + transcript + "}";
}

// The reading of Qt's parser, which builds every segment as it reads: the
// reference the undecoded form must match.
JsonResult<Meeting> readEagerly(const QByteArray& bytes)
{
    return Meeting::fromJson(QJsonDocument::fromJson(bytes).object());
}

// Segment i starts at i * 1.25 and lasts 1, and every third speaker is me: segment 3 is me from
// 3.75 to 4.75, segment 4 is person-0 from 5 to 6.
QByteArray longMeetingFile(int segments)
{
    QJsonArray list;
    for (int i = 0; i < segments; ++i) {
        list.append(QJsonObject{{"speaker", i % 3 == 0 ? QStringLiteral("me") : QStringLiteral("person-%1").arg(i % 4)},
                                {"start", i * 1.25},
                                {"end", i * 1.25 + 1},
                                {"text", QStringLiteral("Frase número %1, ¿vale? 🎉").arg(i)}});
    }
    // The array from toJson() is a temporary, but it lives until the whole statement ends, so the
    // pointer holds for the call.
    return meetingFile(QJsonDocument(list).toJson(QJsonDocument::Compact).constData());
}

} // namespace

TEST(Transcript, AFileReadStaysUndecodedAndReadsAndWritesAsTheEagerReading)
{
    // Inputs on which two readers could part: a speaker number of forty digits fits no built-in
    // integer, pérson-1 differs from a real prefix by one accent, and 1.5e3 is another spelling of
    // 1500.
    const std::vector<std::pair<const char*, const char*>> table = {
        {"speakers of every kind",
         R"([{"speaker": "me", "start": 0.5, "end": 2.25, "text": "Hola"},
             {"speaker": "others", "start": 2.5, "end": 3, "text": "Buenas"},
             {"speaker": "person-12", "start": 3.5, "end": 4, "text": "Sí"}])"},
        {"unknown speaker texts read as others",
         R"([{"speaker": "robot", "start": 1, "end": 2, "text": "a"},
             {"speaker": "person-x", "start": 2, "end": 3, "text": "b"},
             {"speaker": "pérson-1", "start": 3, "end": 4, "text": "c"},
             {"speaker": "person-1234567890123456789012345678901234567890", "start": 4, "end": 5, "text": "d"},
             {"speaker": "", "start": 5, "end": 6, "text": ""}])"},
        {"texts beyond ASCII and escapes",
         R"([{"speaker": "me", "start": 1, "end": 2, "text": "¿Qué tal? — ñandú 🎉 \u00e9\n\"citado\" \\ \u0001"}])"},
        {"whole, negative and exponent times",
         R"([{"speaker": "me", "start": 3, "end": 1.5e3, "text": "x"},
             {"speaker": "me", "start": -2.25, "end": 12345678901234, "text": "y"}])"},
        {"other keys, and a repeated key's last value",
         R"([{"confidence": 0.9, "speaker": "me", "start": 1, "end": 2, "text": "primero", "text": "último"}])"},
        {"an empty transcript", "[]"},
        {"a fractional zero, which Qt's parser reads", R"([{"speaker": "me", "start": 0.0, "end": 1, "text": "z"}])"},
    };
    for (const auto& [name, transcript] : table) {
        SCOPED_TRACE(name);
        const QByteArray bytes = meetingFile(transcript);
        const auto eager = readEagerly(bytes);
        ASSERT_TRUE(eager) << eager.error().message.toStdString();

        // Written back unread, it writes what the eager reading writes, and
        // still holds nothing decoded.
        const auto unread = Meeting::decode(bytes);
        ASSERT_TRUE(unread) << unread.error().message.toStdString();
        // The undecoded state is checked only after size() and encode(), so neither of them may
        // set off a decoding.
        EXPECT_EQ(unread->transcript.size(), eager->transcript.size());
        const auto unreadBytes = unread->encode();
        const auto eagerBytes = eager->encode();
        ASSERT_TRUE(unreadBytes && eagerBytes);
        EXPECT_EQ(*unreadBytes, *eagerBytes);
        // Two rows are left out: an empty transcript has nothing to keep undecoded, and for 0.0
        // the test asks for equal content only, not for a form.
        if (!eager->transcript.empty() && !std::string_view(name).starts_with("a fractional zero")) {
            EXPECT_TRUE(unread->transcript.isUndecoded());
        }

        // Read, it holds the eager reading's segments.
        const auto read = Meeting::decode(bytes);
        ASSERT_TRUE(read);
        // This meeting was decoded afresh from the bytes, so its segments are read without
        // encode() having touched it before.
        EXPECT_EQ(read->transcript.segments(), eager->transcript.segments());
        EXPECT_EQ(*read, *eager);
    }
}

// Leaving a transcript undecoded must not put off its errors: decode() has to fail at once, not
// when a segment is first read.
TEST(Transcript, ADamagedTranscriptFailsTheMeetingWithTheEagerReadingsText)
{
    // One row is damaged only in its second segment, so checking the first is not enough. The last
    // three are no arrays at all; the very last is a string that merely looks like one.
    const std::vector<const char*> table = {
        R"([1])",
        R"([{"speaker": "me", "start": 0, "end": 1}])",
        R"([{"speaker": null, "start": 0, "end": 1, "text": "a"}])",
        R"([{"speaker": "me", "start": "0", "end": 1, "text": "a"}])",
        R"([{"speaker": "me", "start": 0, "end": true, "text": "a"}])",
        R"([{"speaker": "me", "start": 0, "end": 1, "text": 5}])",
        R"([{"speaker": 7, "start": 0, "end": 1, "text": "a"}])",
        R"([{"speaker": "me", "start": 0, "end": 1, "text": "a"}, {"speaker": "me", "start": 1, "end": 2, "text": ["b"]}])",
        R"(null)",
        R"({})",
        R"("[]")",
    };
    for (const char* transcript : table) {
        SCOPED_TRACE(transcript);
        const QByteArray bytes = meetingFile(transcript);
        const auto eager = readEagerly(bytes);
        ASSERT_FALSE(eager);
        const auto read = Meeting::decode(bytes);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, eager.error().message);
        EXPECT_TRUE(read.error().message.contains(u"transcript")) << read.error().message.toStdString();
    }

    // A file without a transcript at all fails as before too.
    const QByteArray none = R"({"id": "m", "title": "t", "appName": "Zoom", "startedAt": "2024-01-01T09:00:00Z", "status": "done"})";
    ASSERT_FALSE(Meeting::decode(none));
    EXPECT_EQ(Meeting::decode(none).error().message, readEagerly(none).error().message);
}

TEST(Transcript, CopiesMadeBeforeTheFirstReadDecodeOnceAcrossThreads)
{
    const QByteArray bytes = longMeetingFile(400);
    const auto eager = readEagerly(bytes);
    ASSERT_TRUE(eager);
    const auto loaded = Meeting::decode(bytes);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->transcript.isUndecoded());

    // Both copies are taken while nothing is decoded, so the first thread to read has to decode
    // for all three meetings.
    const Meeting first = *loaded;
    const Meeting second = *loaded;
    // The count is static and includes decodings made earlier in the process, so only the
    // difference means anything.
    const std::size_t before = Transcript::decodeCount();
    // Lets both threads go together, so that their first reads are likely to overlap.
    std::barrier start(2);
    std::vector<TranscriptSegment> byIndex;
    std::vector<TranscriptSegment> byRange;
    {
        // Each thread fills a vector of its own, and the closing brace joins both before the
        // vectors are compared.
        std::jthread a([&] {
            start.arrive_and_wait();
            for (std::size_t i = 0; i < first.transcript.size(); ++i)
                byIndex.push_back(first.transcript[i]);
        });
        std::jthread b([&] {
            start.arrive_and_wait();
            for (const TranscriptSegment& s : second.transcript)
                byRange.push_back(s);
        });
    }
    EXPECT_EQ(byIndex, eager->transcript.segments());
    EXPECT_EQ(byRange, eager->transcript.segments());
    // Both copies and the store's meeting share the one decoding.
    EXPECT_EQ(Transcript::decodeCount() - before, 1u);
    EXPECT_FALSE(loaded->transcript.isUndecoded());
    // The same address, not just equal contents: a copy that had decoded for itself would pass the
    // comparisons above.
    EXPECT_EQ(&first.transcript.segments(), &loaded->transcript.segments());
}

TEST(Transcript, AChangeDetachesTheCopyAndLeavesTheOthersAsRead)
{
    const QByteArray bytes = longMeetingFile(5);
    const auto eager = readEagerly(bytes);
    ASSERT_TRUE(eager);
    const auto loaded = Meeting::decode(bytes);
    ASSERT_TRUE(loaded);

    // Changed before anyone read it: the original keeps its undecoded form.
    Meeting edited = *loaded;
    edited.transcript[1].text = QStringLiteral("cambiado");
    edited.transcript.push_back({Speaker::person(2), 10, 11, QStringLiteral("nuevo")});
    edited.transcript.erase(edited.transcript.begin());
    // Has to come before the segments of loaded are read below, as that read decodes them.
    EXPECT_TRUE(loaded->transcript.isUndecoded());
    // Five segments, one added and the first erased leave five, and the changed segment moves from
    // index 1 to 0.
    ASSERT_EQ(edited.transcript.size(), 5u);
    EXPECT_EQ(edited.transcript[0].text, QStringLiteral("cambiado"));
    EXPECT_EQ(edited.transcript.back().text, QStringLiteral("nuevo"));
    EXPECT_EQ(loaded->transcript.segments(), eager->transcript.segments());
    EXPECT_NE(edited, *loaded);

    // Changed after a read: the shared decoding stays as it was.
    Meeting again = *loaded;
    again.transcript = {{Speaker::me(), 0, 1, QStringLiteral("solo")}};
    EXPECT_EQ(again.transcript.size(), 1u);
    EXPECT_EQ(loaded->transcript.segments(), eager->transcript.segments());

    // Equal forms compare equal without a decoding; a written-back unread
    // meeting reads back equal.
    const auto twice = Meeting::decode(bytes);
    ASSERT_TRUE(twice);
    const std::size_t before = Transcript::decodeCount();
    EXPECT_EQ(*twice, *Meeting::decode(bytes));
    EXPECT_EQ(Transcript::decodeCount(), before);
    const auto written = twice->encode();
    ASSERT_TRUE(written);
    EXPECT_EQ(*Meeting::decode(*written), *eager);
}

TEST(Transcript, TranscriptsPackedIntoSharedBlocksReadAsTheirOwnWhateverGoesFirst)
{
    // Enough long transcripts to fill more than one block, one too long to
    // share a block, and short ones; packed by one parser into one set of
    // blocks, as a loading thread packs a library.
    std::vector<QByteArray> files;
    for (int i = 0; i < 60; ++i) {
        QJsonArray list;
        // File 30 gets 12000 segments, every seventh from 0 gets one, and the rest 800 + i, so
        // file 31 has 831. Each text carries 200 ñ at two bytes each, which puts file 30 above 4.8
        // million bytes.
        const int segments = i == 30 ? 12000 : i % 7 == 0 ? 1 : 800 + i;
        for (int s = 0; s < segments; ++s) {
            list.append(QJsonObject{{"speaker", s % 2 ? QStringLiteral("me") : QStringLiteral("person-%1").arg(i)},
                                    {"start", s * 0.5},
                                    {"end", s * 0.5 + 0.25},
                                    {"text", QStringLiteral("Archivo %1, frase %2: ").arg(i).arg(s) + QString(200, u'ñ')}});
        }
        files.push_back(meetingFile(QJsonDocument(list).toJson(QJsonDocument::Compact).constData()));
    }
    std::vector<Meeting> loaded;
    {
        Transcript::Blocks blocks;
        // One parser serves all sixty files, so a transcript still leaning on the parser's memory
        // would show a later file's text.
        SimdJsonParser parser;
        for (const QByteArray& file : files) {
            auto meeting = Meeting::decode(file, parser, &blocks);
            ASSERT_TRUE(meeting) << meeting.error().message.toStdString();
            ASSERT_TRUE(meeting->transcript.isUndecoded());
            loaded.push_back(std::move(*meeting));
        }
        // The blocks go before the transcripts in them.
    }
    // Every other transcript goes; the rest still read as the eager reading,
    // and write back as it does.
    for (size_t i = 1; i < loaded.size(); i += 2)
        loaded[i].transcript.clear();
    // The odd ones were cleared, so a block may have lost some of its transcripts and must last as
    // long as any other still needs it.
    for (size_t i = 0; i < loaded.size(); i += 2) {
        SCOPED_TRACE(i);
        const auto eager = readEagerly(files[i]);
        ASSERT_TRUE(eager);
        // Written before segments() is called, so the bytes come from the undecoded form.
        EXPECT_EQ(*loaded[i].encode(), *eager->encode());
        EXPECT_EQ(loaded[i].transcript.segments(), eager->transcript.segments());
    }
}
