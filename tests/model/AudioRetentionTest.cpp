/*
 * Checks which meetings lose their audio after a number of days, and that the clean-up deletes
 * just those tracks. Tests write meetings and track files to disk, load the store, and then ask
 * for the selection or run the deletion. Two dates count: the age of the meeting, and a "since"
 * date kept in the settings, which is recorded on first use and gives audio older than the rule a
 * full period of grace. Tests about other conditions set that date a year back so that it does not
 * interfere.
 */
#include "model/AudioRetention.h"

#include "StoreFixture.h"
#include "foundation/IsoDate.h"

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

// At file scope because a Qt message handler is a plain function pointer and cannot reach the
// fixture. It outlives a test, so whoever reads it clears it first.
QStringList logged;
void keep(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

class AudioRetentionTest : public StoreFixture {
protected:
    // By default this is a meeting that qualifies once it is old enough: ended, with a summary and
    // both tracks. Tests then spoil one condition at a time. The copy returned can be changed and
    // written again over the first.
    Meeting withAudio(const QString& id, const QDateTime& end, bool system = true, bool mic = true)
    {
        Meeting m = makeMeeting(id, end.addSecs(-1800), QStringLiteral("## Resumen\nok"));
        m.endedAt = end;
        write(m);
        if (mic)
            touch(id, QStringLiteral("mic.wav"));
        if (system)
            touch(id, QStringLiteral("system.wav"));
        return m;
    }

    // A new object on each call, so what carries over between calls must be in the settings or the
    // store. The lambda reads the recording id when it is asked, so a test may set it later.
    std::unique_ptr<AudioRetention> retention()
    {
        return std::make_unique<AudioRetention>(*store, *settings, clock, [this] { return recording; });
    }

    static QStringList ids(const std::vector<Meeting>& meetings)
    {
        QStringList list;
        for (const Meeting& m : meetings)
            list << m.id;
        return list;
    }

    // Id of the meeting being recorded, or empty when there is none.
    std::optional<QString> recording;
};

} // namespace

TEST_F(AudioRetentionTest, NegativeDaysSelectNothingAndRecordNothing)
{
    withAudio(QStringLiteral("a"), clock.now().addDays(-400));
    load();
    EXPECT_TRUE(retention()->meetingsLosingAudio(-1).empty());
    // A negative number switches the rule off, and then not even the date may be stored: it would
    // start the period of grace while nothing is being cleaned up.
    EXPECT_FALSE(settings->contains(AudioRetention::sinceKey()));
    retention()->cleanUpAudio(-1).waitForFinished();
    EXPECT_TRUE(exists(QStringLiteral("a"), QStringLiteral("mic.wav")));
}

TEST_F(AudioRetentionTest, FirstRunKeepsOldAudioForTheWholePeriodFromNow)
{
    withAudio(QStringLiteral("old"), clock.now().addDays(-90));
    load();
    auto rule = retention();
    EXPECT_TRUE(rule->meetingsLosingAudio(7).empty());
    EXPECT_EQ(settings->string(AudioRetention::sinceKey()), formatIsoDate(clock.now()));

    // The first query stored now as the "since" date, so the 90 days of age do not count yet.
    // Seven days are 604800 seconds: at 604799 the audio stays, and one second later it is
    // selected, so the limit itself is included.
    clock.advance(7 * 86400 - 1);
    EXPECT_TRUE(rule->meetingsLosingAudio(7).empty());
    clock.advance(1);
    EXPECT_EQ(ids(rule->meetingsLosingAudio(7)), QStringList{QStringLiteral("old")});
}

TEST_F(AudioRetentionTest, ADateThatIsNoDateIsReplacedByNow)
{
    settings->setString(AudioRetention::sinceKey(), QStringLiteral("ayer"));
    load();
    // Reading the date also repairs it: the value returned and the one stored are both now, so the
    // period starts over.
    EXPECT_EQ(retention()->since(), clock.now());
    EXPECT_EQ(settings->string(AudioRetention::sinceKey()), formatIsoDate(clock.now()));
}

TEST_F(AudioRetentionTest, SelectionRulesOnATable)
{
    // A year back is longer than the periods used here, so the meeting's own age and state decide.
    settings->setString(AudioRetention::sinceKey(), formatIsoDate(clock.now().addDays(-365)));
    const QDateTime old = clock.now().addDays(-30);
    withAudio(QStringLiteral("kept"), old);
    withAudio(QStringLiteral("recent"), clock.now().addDays(-1));
    withAudio(QStringLiteral("onlySystem"), old, true, false);
    withAudio(QStringLiteral("noAudio"), old, false, false);
    // Old, with minutes and both tracks: the status is all that keeps this one, and the meetings
    // after it likewise differ from "kept" in one point.
    Meeting failed = withAudio(QStringLiteral("failed"), old);
    failed.status = MeetingStatus::failed;
    write(failed);
    Meeting noMinutes = withAudio(QStringLiteral("noMinutes"), old);
    noMinutes.summary.reset();
    write(noMinutes);
    Meeting incomplete = withAudio(QStringLiteral("incomplete"), old);
    incomplete.incompleteChannel = QStringLiteral("mic");
    write(incomplete);
    Meeting noEnd = withAudio(QStringLiteral("noEnd"), clock.now().addDays(-2));
    withAudio(QStringLiteral("recording"), old);
    recording = QStringLiteral("recording");
    load();
    // Loading gives every meeting an end, so the one without is saved after.
    noEnd.endedAt.reset();
    // Without an end the age is taken from the start: 8 days are past the limit of 7. The end
    // written earlier, 2 days ago, would have kept the audio.
    noEnd.startedAt = clock.now().addDays(-8);
    store->save(noEnd);
    // A write still pending would itself hold the audio back, so it has to be finished before the
    // query.
    store->flush();

    // Compared as a set, since the order of the selection is not at issue.
    const QStringList selected = ids(retention()->meetingsLosingAudio(7));
    EXPECT_EQ(QSet<QString>(selected.begin(), selected.end()),
              (QSet<QString>{QStringLiteral("kept"), QStringLiteral("onlySystem"), QStringLiteral("noEnd")}));
    // With zero days "recent" joins the three above, which makes 4. The other five stay out at any
    // age, because their state protects them.
    EXPECT_EQ(ids(retention()->meetingsLosingAudio(0)).size(), 4);
}

TEST_F(AudioRetentionTest, AFailedSaveKeepsTheAudio)
{
    // Old enough and complete, the meeting would be selected at 0 days, so only the state of its
    // save can hold it back.
    settings->setString(AudioRetention::sinceKey(), formatIsoDate(clock.now().addDays(-365)));
    Meeting m = withAudio(QStringLiteral("a"), clock.now().addDays(-30));
    load();
    // A folder where the file should be makes every write fail.
    ASSERT_TRUE(QFile::remove(folder(QStringLiteral("a")) + QStringLiteral("/meeting.json")));
    ASSERT_TRUE(QDir().mkpath(folder(QStringLiteral("a")) + QStringLiteral("/meeting.json")));
    store->save(m);
    // Neither a write on its way nor one that failed lets the audio go.
    EXPECT_TRUE(retention()->meetingsLosingAudio(0).empty());
    // Forces the attempt, which fails on the folder and leaves the id among the unsaved.
    store->flush();
    ASSERT_TRUE(store->unsaved().contains(QStringLiteral("a")));
    EXPECT_TRUE(retention()->meetingsLosingAudio(0).empty());
}

TEST_F(AudioRetentionTest, CleanUpRemovesTheTracksOfTheMeetingsFolderOffTheMainThread)
{
    settings->setString(AudioRetention::sinceKey(), formatIsoDate(clock.now().addDays(-365)));
    withAudio(QStringLiteral("a"), clock.now().addDays(-30), true, false);
    // A meeting stored in a folder other than its id: its own folder loses
    // the audio, never the folder its id names.
    Meeting elsewhere = makeMeeting(QStringLiteral("b"), clock.now().addDays(-31), QStringLiteral("## Resumen"));
    write(elsewhere, QStringLiteral("carpeta-b"));
    touch(QStringLiteral("carpeta-b"), QStringLiteral("mic.wav"));
    ASSERT_TRUE(QDir().mkpath(folder(QStringLiteral("b"))));
    // A decoy: this folder bears the id but holds no meeting, so a path built from the id would
    // delete the wrong track.
    touch(QStringLiteral("b"), QStringLiteral("mic.wav"));
    load();

    ASSERT_TRUE(AudioRetention::hasAudio(*store, QStringLiteral("b")));
    logged.clear();
    const auto previous = qInstallMessageHandler(keep);
    // The wait is part of the same statement, so the temporary retention object lives until the
    // background work is done.
    retention()->cleanUpAudio(7).waitForFinished();
    retention()->cleanUpAudio(7).waitForFinished();
    qInstallMessageHandler(previous);
    // One line for two runs: the second finds nothing left and stays silent. The 2 counts the
    // meetings "a" and "b", and the 7 is the number of days passed in.
    EXPECT_EQ(logged, QStringList{QStringLiteral("Kavu: audio borrado de 2 reuniones (se guarda 7 días)")});
    EXPECT_FALSE(exists(QStringLiteral("a"), QStringLiteral("system.wav")));
    EXPECT_FALSE(exists(QStringLiteral("carpeta-b"), QStringLiteral("mic.wav")));
    EXPECT_TRUE(exists(QStringLiteral("b"), QStringLiteral("mic.wav")));
    // Only the audio goes; the meeting and its minutes remain.
    EXPECT_TRUE(exists(QStringLiteral("a"), QStringLiteral("meeting.json")));
    EXPECT_FALSE(AudioRetention::hasAudio(*store, QStringLiteral("a")));
    EXPECT_TRUE(retention()->meetingsLosingAudio(7).empty());
}
