// The recording banner and the live transcript: the banner's heading and
// test-recording hint at chosen moments, its stop; the live view's state
// texts, its newest-lines window and speaker names; both views in QML.
#include "MeetingPageFixture.h"
#include "QmlHarness.h"
#include "summaries/LanguageGuard.h"

#include "ui/library/LiveLinesModel.h"
#include "ui/library/LiveTranscriptViewModel.h"
#include "ui/library/RecordingBannerViewModel.h"
#include "ui/library/SpeakerPalette.h"
#include "shell/Theme.h"
#include "support/ContrastRatio.h"

#include "models/WhisperModel.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace kavu::test {
namespace {

// The tests drive the view models by setting the recording and live state on the fixture's model
// and asking for texts at chosen moments. A test that sets a recording by hand also clears it by
// hand at its end.
class RecordingViewsTest : public MeetingPageFixture {
protected:
    // Puts or removes the chosen whisper model's files; only their presence
    // is read here.
    void placeModelFiles(bool present)
    {
        // A stored name that matches no known model falls back to the large turbo one.
        const WhisperModel chosen = WhisperModel::fromRawValue(model->modelName()).value_or(WhisperModel::largeTurbo);
        // Both the model and the vad file are placed or removed together, so the tests know just
        // two situations: all there or nothing there.
        for (const QString& path : {chosen.fileURL(), WhisperModel::vadFileURL()}) {
            if (present) {
                // A failed ASSERT leaves only this helper, not the calling test, and needs a
                // function that returns void.
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
                QFile file(path);
                // Opening for writing is enough to create the file; it stays empty.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            } else {
                // Removing a file that is not there just returns false, so the helper can be
                // called again in any state.
                QFile::remove(path);
            }
        }
    }
};

// Stops right before the number, so each test adds the seconds it expects and the closing " s.".
const QString hintStart = u"Habla como en una reunión, por ejemplo: «Marta, ¿me mandas el reporte el viernes?». Se detiene sola en "_s;

TEST_F(RecordingViewsTest, BannerHeadingCountsFromTheStart)
{
    RecordingBannerViewModel banner;
    banner.setModel(model.get());
    const QDateTime start = clock.now();
    struct Row {
        double elapsed;
        const char* heading;
    };
    // Elapsed time is cut down to whole seconds, so 59.9 still reads 00:59. The hours appear from
    // 3600 on: 3725 is 3600 + 120 + 5, hence 1:02:05.
    const std::vector<Row> table = {
        {0, "Grabando · 00:00"},
        {59.9, "Grabando · 00:59"},
        {3599, "Grabando · 59:59"},
        {3600, "Grabando · 1:00:00"},
        {3725, "Grabando · 1:02:05"},
    };
    // The moments are passed to `heading` as arguments, so the clock itself never has to move in
    // this test.
    model->setRecording(u"m"_s, start);
    for (const Row& row : table)
        EXPECT_EQ(banner.heading(start.addMSecs(qint64(row.elapsed * 1000))), QString::fromUtf8(row.heading)) << row.elapsed;
    EXPECT_TRUE(banner.hint(start.addSecs(10)).isEmpty()) << "a normal recording has no hint";

    // Without a start the elapsed time is zero.
    model->setRecording(u"m"_s, std::nullopt);
    // Asked for a moment 500 s later, it still reads 00:00, as there is no start to count from.
    EXPECT_EQ(banner.heading(start.addSecs(500)), u"Grabando · 00:00"_s);
    model->setRecording(std::nullopt, std::nullopt);
}

TEST_F(RecordingViewsTest, TestRecordingHintRoundsTheSecondsLeftUp)
{
    RecordingBannerViewModel banner;
    banner.setModel(model.get());
    const QDateTime start = clock.now();
    const QDateTime ends = start.addSecs(10);
    model->setRecording(u"m"_s, start);
    model->setTestRecordingEndsAt(ends);
    struct Row {
        qint64 msLeft;
        const char* seconds;
    };
    // The seconds left are rounded up, so 2300 ms reads 3 and the last millisecond still reads 1.
    // From the end on the number stays at 0: -4000 is a moment four seconds past it and gives no
    // negative count.
    const std::vector<Row> table = {{2300, "3"}, {10000, "10"}, {1, "1"}, {0, "0"}, {-4000, "0"}};
    // The moment asked for is the end less the time left, so a negative row lands after the end.
    for (const Row& row : table)
        EXPECT_EQ(banner.hint(ends.addMSecs(-row.msLeft)), hintStart + QString::fromUtf8(row.seconds) + u" s."_s)
            << row.msLeft;
    // The heading counts up and cuts down to whole seconds, unlike the hint, and names the
    // recording a test because an end is set.
    EXPECT_EQ(banner.heading(start.addSecs(7)), u"Grabación de prueba · 00:07"_s);
    model->setTestRecordingEndsAt(std::nullopt);
    model->setRecording(std::nullopt, std::nullopt);
}

TEST_F(RecordingViewsTest, BannerTicksWithTheClockAndStopsTheRecording)
{
    // Starts a recording through the model this time instead of setting its state, so that `stop`
    // below has something real to end. The coroutine is waited for, and no result becomes an empty
    // id.
    const QString id = QCoro::waitFor(model->startRecording(u"Grabación manual"_s, false)).value_or(QString());
    ASSERT_FALSE(id.isEmpty());
    RecordingBannerViewModel banner;
    banner.setModel(model.get());
    QSignalSpy changed(&banner, &RecordingBannerViewModel::changed);
    EXPECT_EQ(banner.heading(), u"Grabando · 00:00"_s);
    // Moving the clock tells the banner nothing. Called without a moment, `heading` uses the one
    // stored at the last tick, so the text stays at 00:00.
    clock.advance(65);
    EXPECT_EQ(banner.heading(), u"Grabando · 00:00"_s) << "drawn at the last tick";
    // The tick takes the new time and signals once; 65 s then read 01:05.
    banner.tick();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(banner.heading(), u"Grabando · 01:05"_s);
    banner.stop();
    EXPECT_FALSE(model->recordingID().has_value());
    // Only says that the call is no longer recording; which state follows is not this test's
    // concern.
    EXPECT_NE(model->store().meeting(id)->status, MeetingStatus::recording);
    banner.stop(); // nothing runs: nothing happens
}

TEST_F(RecordingViewsTest, LiveViewFollowsTheLiveState)
{
    using LS = AppModel::LiveState;
    using Shows = LiveTranscriptViewModel::Shows;
    const Meeting meeting = add([](Meeting& m) { m.status = MeetingStatus::recording; });
    model->setRecording(meeting.id, clock.now());
    LiveTranscriptViewModel view;
    view.setModel(model.get());
    view.setMeetingID(meeting.id);
    const char* missing = "Falta el modelo de transcripción, así que no hay texto en vivo. Kavu lo descarga solo cuando "
                          "hay conexión (Ajustes › Avanzado › Modelo de whisper); la grabación sigue y se transcribe "
                          "después.";
    struct Row {
        const char* name;
        bool modelOnDisk;
        LS state;
        int lines;
        Shows shows;
        const char* text;
        size_t rows;
    };
    // The order of precedence is in these rows. Off is told first, whether the model is there or
    // not; a missing model comes next and replaces both waiting and unavailable. With the model
    // there, lines already received win over the listening text, and the live state shows the list
    // even while it is empty.
    const std::vector<Row> table = {
        {"off", true, LS::off, 0, Shows::statusText,
         "La transcripción en vivo está apagada (Ajustes › Avanzado). Se hará al terminar.", 0},
        {"waiting, no lines", true, LS::waiting, 0, Shows::listening,
         "Escuchando… El texto aparece cuando Kavu reconoce el idioma, tras unos segundos de conversación.", 0},
        {"waiting with lines", true, LS::waiting, 2, Shows::lines, "", 2},
        {"live, no lines", true, LS::live, 0, Shows::lines, "", 0},
        {"live", true, LS::live, 3, Shows::lines, "", 3},
        {"unavailable", true, LS::unavailable, 0, Shows::statusText,
         "La transcripción en vivo no está disponible para este idioma. Se hará al terminar.", 0},
        {"waiting without the model", false, LS::waiting, 0, Shows::statusText, missing, 0},
        {"unavailable without the model", false, LS::unavailable, 0, Shows::statusText, missing, 0},
        {"off without the model", false, LS::off, 0, Shows::statusText,
         "La transcripción en vivo está apagada (Ajustes › Avanzado). Se hará al terminar.", 0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The files are in place before the state is set, so the view meets both when it is asked
        // below.
        placeModelFiles(row.modelOnDisk);
        model->endLiveSession(std::nullopt); // no lines, state off
        // `lines` is how many are added and `rows` how many the view should then show. They agree
        // in every row here, since no limit has been set with `setLatest`.
        appendLive(meeting.id, row.lines);
        model->setLiveState(row.state);
        EXPECT_EQ(view.shows(), row.shows);
        EXPECT_EQ(view.statusText(), QString::fromUtf8(row.text));
        EXPECT_EQ(view.rows().size(), row.rows);
    }
    model->setRecording(std::nullopt, std::nullopt);
}

TEST_F(RecordingViewsTest, LatestShowsTheNewestLinesOldestFirst)
{
    const Meeting meeting = add([](Meeting& m) { m.status = MeetingStatus::recording; });
    model->setRecording(meeting.id, clock.now());
    LiveTranscriptViewModel view;
    view.setModel(model.get());
    view.setMeetingID(meeting.id);
    // From here on the view shows at most six lines; the four added next fit, so all of them are
    // shown.
    view.setLatest(6);
    appendLive(meeting.id, 4);
    EXPECT_EQ(view.rows().size(), 4u);
    // Ten lines now exist. The view drops the first four and keeps 5 to 10, with the newest at the
    // bottom.
    appendLive(meeting.id, 6);
    std::vector<QString> texts;
    for (const auto& row : view.rows())
        texts.push_back(row.text);
    EXPECT_EQ(texts, (std::vector<QString>{u"Línea 5"_s, u"Línea 6"_s, u"Línea 7"_s, u"Línea 8"_s, u"Línea 9"_s,
                                           u"Línea 10"_s}));
    // The time belongs to the line itself: the first row shown is "Línea 5" and it keeps its own
    // start, not 00:00.
    EXPECT_EQ(view.rows().front().time, u"00:20"_s);
    // Zero lifts the limit, and the lines that had dropped out of the view are back, so they were
    // only hidden.
    view.setLatest(0);
    EXPECT_EQ(view.rows().size(), 10u);
    model->setRecording(std::nullopt, std::nullopt);
}

TEST_F(RecordingViewsTest, NamingASpeakerRelabelsTheLiveLinesAtOnce)
{
    const Meeting meeting = add([](Meeting& m) { m.status = MeetingStatus::recording; });
    model->setRecording(meeting.id, clock.now());
    LiveTranscriptViewModel view;
    view.setModel(model.get());
    view.setMeetingID(meeting.id);
    // The two speakers take turns over the four lines: rows 0 and 2 are person 2, rows 1 and 3 the
    // user.
    appendLive(meeting.id, 4, {Speaker::person(2), Speaker::me()});
    EXPECT_EQ(view.rows()[0].name, u"Persona 2"_s);
    // Attached after the lines were added, so it counts only what the renaming causes.
    QSignalSpy changed(&view, &LiveTranscriptViewModel::changed);
    // Only the meeting's speaker names change, not the live lines, so the view has to follow the
    // meeting as well as the session.
    update(meeting.id, [](Meeting& m) { m.rename(Speaker::person(2), u"Marta"_s); });
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(view.rows()[0].name, u"Marta"_s);
    EXPECT_EQ(view.rows()[2].name, u"Marta"_s);
    EXPECT_EQ(view.rows()[1].name, u"Yo"_s);
    model->setRecording(std::nullopt, std::nullopt);
}

TEST_F(RecordingViewsTest, EnglishTextsCarryTheirNumbers)
{
    // Declared first and so destroyed last: it stays in force for each text this test asks for.
    LanguageGuard guard(AppLanguage::english);
    RecordingBannerViewModel banner;
    banner.setModel(model.get());
    const QDateTime start = clock.now();
    model->setRecording(u"m"_s, start);
    EXPECT_EQ(banner.heading(start.addSecs(65)), u"Recording · 01:05"_s);
    // Asked at the start, exactly three seconds are left, so nothing is rounded and the hint says
    // 3.
    model->setTestRecordingEndsAt(start.addSecs(3));
    EXPECT_EQ(banner.heading(start), u"Test recording · 00:00"_s);
    // Checks the last sentence alone, as it is the one that carries the number.
    EXPECT_TRUE(banner.hint(start).endsWith(u"It stops by itself in 3 s."_s)) << banner.hint(start).toStdString();
    model->setTestRecordingEndsAt(std::nullopt);
    model->setRecording(std::nullopt, std::nullopt);
}

TEST_F(RecordingViewsTest, DrawnLinesChangeRowByRow)
{
    const Meeting meeting = add([](Meeting& m) { m.status = MeetingStatus::recording; });
    model->setRecording(meeting.id, clock.now());
    LiveTranscriptViewModel view;
    view.setModel(model.get());
    view.setMeetingID(meeting.id);
    view.setLatest(6);
    LiveLinesModel* lines = view.lines();
    // Fills the six rows before the spies are attached, so the signals counted below come from
    // later changes alone.
    appendLive(meeting.id, 6, {Speaker::person(1)});
    ASSERT_EQ(lines->rowCount(), 6);
    QSignalSpy reset(lines, &QAbstractItemModel::modelReset);
    QSignalSpy removed(lines, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(lines, &QAbstractItemModel::rowsInserted);
    QSignalSpy edited(lines, &QAbstractItemModel::dataChanged);
    // A seventh line slides the six-row window by one. That must reach the list as one removal at
    // the top and one insertion at the bottom, since a reset would make QML build every row again.
    appendLive(meeting.id, 1, {Speaker::person(1)});
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    // Arguments 1 and 2 of rowsRemoved are the first and last row; both being 0 means that just
    // the top row went.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // Five rows are left after the removal, so the new one goes in at index 5, the end.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 5);
    EXPECT_EQ(lines->data(lines->index(5), LiveLinesModel::textRole).toString(), u"Línea 7"_s);
    EXPECT_EQ(lines->data(lines->index(0), LiveLinesModel::textRole).toString(), u"Línea 2"_s);

    update(meeting.id, [](Meeting& m) { m.rename(Speaker::person(1), u"Marta"_s); });
    EXPECT_EQ(reset.count(), 0);
    // One signal for each of the six rows: all of them are person 1, so all change their name.
    EXPECT_EQ(edited.count(), 6);
    EXPECT_EQ(lines->data(lines->index(3), LiveLinesModel::nameRole).toString(), u"Marta"_s);

    // A late line of the other track lands in the middle: the rows are laid anew.
    WhisperSegment late;
    // The start time puts this line among those already there, although it arrives last.
    late.start = 9;
    late.text = u"Tarde"_s;
    model->appendLive(late, Speaker::others(), meeting.id);
    // Whatever signals were sent, the drawn rows must end up equal to the view's own rows, in text
    // and in order. Comparing the two avoids fixing here which lines remain.
    std::vector<QString> drawn;
    for (int i = 0; i < lines->rowCount(); ++i)
        drawn.push_back(lines->data(lines->index(i), LiveLinesModel::textRole).toString());
    std::vector<QString> expected;
    for (const auto& row : view.rows())
        expected.push_back(row.text);
    EXPECT_EQ(drawn, expected);
    model->setRecording(std::nullopt, std::nullopt);
}

TEST(SpeakerPaletteTest, PersonsCycleThroughEightColours)
{
    // The user's own name is the brand colour's text shade, not a person colour.
    for (const bool dark : {false, true}) {
        EXPECT_EQ(SpeakerPalette::color(Speaker::me(), dark), Theme::coralText(dark));
        for (const QColor& person : SpeakerPalette::persons(dark))
            EXPECT_NE(SpeakerPalette::color(Speaker::me(), dark), person);
    }
    // The unnamed other side shares its colour with person 1.
    EXPECT_EQ(SpeakerPalette::color(Speaker::others()), SpeakerPalette::color(Speaker::person(1)));
    // Eight colours, counted from person 1: person 9 is (9 - 1) mod 8 = 0, the first again.
    // Counting back, person 0 lands on the eighth.
    EXPECT_EQ(SpeakerPalette::color(Speaker::person(9)), SpeakerPalette::color(Speaker::person(1)));
    EXPECT_NE(SpeakerPalette::color(Speaker::person(2)), SpeakerPalette::color(Speaker::person(1)));
    EXPECT_EQ(SpeakerPalette::color(Speaker::person(0)), SpeakerPalette::color(Speaker::person(8)));
    // The lowest possible number, where taking 1 off would overflow and a plain remainder would be
    // negative. It still has to give a usable colour.
    EXPECT_TRUE(SpeakerPalette::color(Speaker::person(std::numeric_limits<qint64>::min())).isValid());
}

TEST(SpeakerPaletteTest, EveryNameReadsAtTextContrastInBothSchemes)
{
    // Names are 10-12 px text (AA: 4.5:1) on the window, the page and the
    // speaker chip, which is the colour at 15 % over either. Persons' chips
    // also sit on the library window, the style's own (Fusion's #efefef, and
    // #323232 in the dark); the user has no chip.
    for (const TextScheme& scheme : textSchemes()) {
        const std::vector<QColor> persons = SpeakerPalette::persons(scheme.dark);
        // The loop below takes indexes 0 to 7 for persons and 8 for the user's own name, so the
        // count is made sure of first.
        ASSERT_EQ(persons.size(), 8u);
        // Persons 1-8, then the user's own name.
        std::vector<QColor> names = persons;
        names.push_back(SpeakerPalette::color(Speaker::me(), scheme.dark));
        for (size_t i = 0; i < names.size(); ++i) {
            // A copy for each name, because the extra background added below is meant for persons
            // only.
            std::vector<QColor> backgrounds = scheme.backgrounds;
            if (i < persons.size()) {
                // Persons are numbered from 1 and the list from 0, so entry 0 has to be the colour
                // of person 1.
                EXPECT_EQ(SpeakerPalette::color(Speaker::person(qint64(i) + 1), scheme.dark), persons[i]);
                backgrounds.push_back(scheme.dark ? QColor(0x32, 0x32, 0x32) : QColor(0xef, 0xef, 0xef));
            }
            const std::string who = i < persons.size() ? "person " + std::to_string(i + 1) : std::string("own name");
            for (const QColor& background : backgrounds) {
                // Names the scheme, the speaker and the background, without which a failed
                // contrast could not be traced to its colour pair.
                SCOPED_TRACE(std::string(scheme.name) + " " + who + " on " + background.name().toStdString());
                EXPECT_GE(contrast(names[i], background), 4.5);
                // The chip mixes 15 % of the name's colour into the background and so brings it
                // nearer to the text. A colour channel of 0 over 0xef (239) gives about 203, so a
                // name can pass on the plain background and fail on its chip.
                EXPECT_GE(contrast(names[i], over(names[i], 0.15, background)), 4.5);
            }
        }
    }
}

TEST_F(RecordingViewsTest, BannerAndLiveViewInQml)
{
    const Meeting meeting = add([](Meeting& m) {
        m.status = MeetingStatus::recording;
        // Gives person 1 a name in advance, which the second half looks for in the drawn lines.
        m.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Marta"_s}};
    });
    // A start 125 s back makes the heading read 02:05, and the 2300 ms left to the end, rounded
    // up, make the hint say 3 s.
    model->setRecording(meeting.id, clock.now().addSecs(-125));
    model->setTestRecordingEndsAt(clock.now().addMSecs(2300));
    {
        // Each view has its own harness in its own block, so the first window and its warnings are
        // gone before the second is made.
        QmlHarness harness;
        ASSERT_TRUE(harness.load(u"qrc:/kavu/library/RecordingBanner.qml"_s,
                                 {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}}, 620))
            << harness.warnings().join(u'\n').toStdString();
        EXPECT_EQ(harness.find(u"bannerHeading"_s)->property("text").toString(), u"Grabación de prueba · 02:05"_s);
        QQuickItem* hint = harness.find(u"bannerHint"_s);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->property("text").toString(), hintStart + u"3 s."_s);
        harness.grab(u"recording-banner-test"_s);
        // Clearing the end turns the test recording into a normal one while the view is open; the
        // hint must hide and the heading change without loading again.
        model->setTestRecordingEndsAt(std::nullopt);
        harness.settle();
        EXPECT_FALSE(hint->isVisible());
        EXPECT_TRUE(harness.find(u"bannerHeading"_s)->property("text").toString().startsWith(u"Grabando · "_s));
        // Without the hint the stop button still sits at the banner's end,
        // not somewhere in its middle.
        QQuickItem* stop = harness.find(u"stopButton"_s);
        const QRectF button = stop->mapRectToItem(harness.root(), QRectF(0, 0, stop->width(), stop->height()));
        // The window is 620 wide and the root 620 - 24 = 596, so the button's right edge is
        // expected at 584, give or take one pixel for rounding.
        EXPECT_NEAR(button.right(), harness.root()->width() - 12, 1.0);
        harness.grab(u"recording-banner"_s);
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
    }
    {
        QmlHarness harness;
        ASSERT_TRUE(harness.load(u"qrc:/kavu/library/LiveTranscriptView.qml"_s,
                                 {{u"model"_s, QVariant::fromValue<QObject*>(model.get())},
                                  {u"meetingID"_s, meeting.id}}, 620))
            << harness.warnings().join(u'\n').toStdString();
        // Without the model it says what is missing instead of listening.
        model->setLiveState(AppModel::LiveState::waiting);
        // Lets the bindings take up the new state; without it the checks could still see the items
        // as they were.
        harness.settle();
        EXPECT_FALSE(harness.find(u"liveListening"_s)->isVisible());
        EXPECT_TRUE(harness.find(u"liveStatus"_s)->isVisible());
        EXPECT_TRUE(harness.find(u"liveStatus"_s)->property("text").toString().startsWith(u"Falta el modelo"_s));
        harness.grab(u"live-transcript-no-model"_s);
        placeModelFiles(true);
        // The state is already waiting, so setting it again would be no change. Going through off
        // gives the view two real changes after the files have appeared.
        model->setLiveState(AppModel::LiveState::off);
        model->setLiveState(AppModel::LiveState::waiting);
        harness.settle();
        EXPECT_TRUE(harness.find(u"liveListening"_s)->isVisible());
        harness.grab(u"live-transcript-waiting"_s);
        // The speakers are given in order, so the line at index 1 is person 1, the one with a
        // name.
        appendLive(meeting.id, 3, {Speaker::me(), Speaker::person(1), Speaker::others()});
        harness.settle();
        // The state is still waiting: the lines alone are enough to replace the listening text.
        EXPECT_FALSE(harness.find(u"liveListening"_s)->isVisible());
        QQuickItem* second = harness.find(u"liveLine-1"_s);
        // The search below starts at this item, and a null start would fall back to the root and
        // find the first line's speaker instead.
        ASSERT_TRUE(second);
        // Searched below the second line, as the name "speaker" is not unique to one line.
        EXPECT_EQ(harness.find(u"speaker"_s, second)->property("text").toString(), u"Marta"_s);
        harness.grab(u"live-transcript-lines"_s);
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
    }
    model->setRecording(std::nullopt, std::nullopt);
}

} // namespace
} // namespace kavu::test
