/*
 * Checks how task statuses follow their tasks when a meeting's minutes are rewritten. A test marks
 * statuses under keys made from the task text, hands the old and new minutes to carryOver, then
 * reads back the statuses by text. The last argument of carryOver picks the way tasks are paired:
 * false compares their words, true goes by position when both lists have the same number of tasks.
 * The tests share a fixture that gives each of them its own temporary folder, and they call flush
 * before relying on what is on disk.
 */
#include "records/TaskStore.h"

#include "support/RecordingTelemetry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace kavu;

namespace {

const QString kMeeting = QStringLiteral("m1");

// The store is built on the folder, settings, telemetry and clock held here, so it is declared
// after them: members are destroyed in reverse order, and the store goes first while the others
// still exist.
class TaskCarryOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a store
        // without a folder.
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
        store = std::make_unique<TaskStore>(telemetry, dir.path(), *settings, clock);
    }

    // The key joins meeting and text, so the same words in another meeting have a status of their
    // own.
    QString key(const QString& text) const { return ActionItem::taskKey(kMeeting, text); }
    void mark(const QString& text, ActionStatus status) { store->set(status, key(text)); }
    ActionStatus status(const QString& text) const { return store->status(key(text)); }
    // Builds minutes with one unticked line per task. A task may carry an owner after a dash, as
    // in "Pagar — Yo"; the tests look its status up by the text before the dash.
    static QString minutes(const QStringList& tasks)
    {
        QString out = QStringLiteral("## Tareas\n");
        for (const QString& t : tasks)
            out += QStringLiteral("- [ ] ") + t + u'\n';
        return out;
    }
    // Flushes first so that pending changes are in the file before it is read. A file that cannot
    // be opened gives empty bytes, not a failure.
    QByteArray saved() const
    {
        store->flush();
        QFile f(dir.filePath(QStringLiteral("tasks.json")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    test::RecordingTelemetry telemetry;
    // A fixed time keeps the entries the same on every run.
    FixedClock clock{QDateTime(QDate(2025, 3, 3), QTime(10, 0), QTimeZone::UTC)};
    std::unique_ptr<TaskStore> store;
};

} // namespace

TEST_F(TaskCarryOverTest, StatusMovesByWordOverlapAtHalfOrMore)
{
    mark(QStringLiteral("Enviar la propuesta comercial a Legal"), ActionStatus::done);
    mark(QStringLiteral("Llamar al proveedor"), ActionStatus::dismissed);
    // Taken before the move, because afterwards the old key no longer holds the entry.
    const auto before = store->entry(key(QStringLiteral("Enviar la propuesta comercial a Legal")));
    store->carryOver(kMeeting,
                     minutes({QStringLiteral("Enviar la propuesta comercial a Legal — Ana"), QStringLiteral("Llamar al proveedor")}),
                     minutes({QStringLiteral("Enviar propuesta comercial revisada — Ana"), QStringLiteral("Revisar el contrato con el proveedor")}),
                     false);
    // 3 shared of 5 words (0.6): moves, with its time.
    EXPECT_EQ(store->entry(key(QStringLiteral("Enviar propuesta comercial revisada"))), before);
    // The status is moved, not copied: the old key reads open again, as a key without an entry
    // does.
    EXPECT_EQ(status(QStringLiteral("Enviar la propuesta comercial a Legal")), ActionStatus::open);
    // 1 of 5 (0.2): dropped.
    EXPECT_EQ(status(QStringLiteral("Revisar el contrato con el proveedor")), ActionStatus::open);
    EXPECT_EQ(status(QStringLiteral("Llamar al proveedor")), ActionStatus::open);
    // The two events come from the two marks above.
    EXPECT_EQ(telemetry.events.size(), 2u); // carry-over reports nothing
}

TEST_F(TaskCarryOverTest, ExactlyHalfMovesAndBelowDoesNot)
{
    mark(QStringLiteral("alfa beta gamma"), ActionStatus::done);
    mark(QStringLiteral("uno dos tres cuatro"), ActionStatus::done);
    store->carryOver(kMeeting, minutes({QStringLiteral("alfa beta gamma"), QStringLiteral("uno dos tres cuatro")}),
                     minutes({QStringLiteral("alfa beta delta gamma"), QStringLiteral("uno dos cinco seis")}), false);
    EXPECT_EQ(status(QStringLiteral("alfa beta delta gamma")), ActionStatus::done); // 3/4
    // "uno" and "dos" count, "tres cuatro" vs "cinco seis": 2/6, dropped.
    EXPECT_EQ(status(QStringLiteral("uno dos cinco seis")), ActionStatus::open);
    EXPECT_EQ(status(QStringLiteral("uno dos tres cuatro")), ActionStatus::open);

    // Each round marks the old text again, since the round before dropped or moved its status.
    mark(QStringLiteral("alfa beta gamma delta"), ActionStatus::dismissed);
    store->carryOver(kMeeting, minutes({QStringLiteral("alfa beta gamma delta")}),
                     minutes({QStringLiteral("alfa beta epsilon zeta")}), false); // 2/6
    EXPECT_EQ(status(QStringLiteral("alfa beta epsilon zeta")), ActionStatus::open);

    mark(QStringLiteral("alfa beta gamma delta"), ActionStatus::dismissed);
    // Four old words and six new ones with three shared make seven different words, and 3/7 is
    // about 0.43, just under half.
    store->carryOver(kMeeting, minutes({QStringLiteral("alfa beta gamma delta")}),
                     minutes({QStringLiteral("alfa beta gamma epsilon zeta eta")}), false); // 3/7
    EXPECT_EQ(status(QStringLiteral("alfa beta gamma epsilon zeta eta")), ActionStatus::open);

    mark(QStringLiteral("alfa beta gamma delta"), ActionStatus::dismissed);
    // One new word fewer makes 3/6, exactly half, which is enough to move.
    store->carryOver(kMeeting, minutes({QStringLiteral("alfa beta gamma delta")}),
                     minutes({QStringLiteral("alfa beta gamma epsilon zeta")}), false); // 3/6
    EXPECT_EQ(status(QStringLiteral("alfa beta gamma epsilon zeta")), ActionStatus::dismissed);
}

TEST_F(TaskCarryOverTest, TiesAndCompetitionGoToTheEarlierTask)
{
    mark(QStringLiteral("revisar contrato anual"), ActionStatus::done);
    mark(QStringLiteral("revisar contrato mensual"), ActionStatus::dismissed);
    // "el" is too short to count, so both rewordings have the same two words. "firmar contrato"
    // shares one word of four with either old task and stays below half.
    store->carryOver(kMeeting,
                     minutes({QStringLiteral("revisar contrato anual"), QStringLiteral("revisar contrato mensual")}),
                     minutes({QStringLiteral("revisar contrato"), QStringLiteral("revisar el contrato"), QStringLiteral("firmar contrato")}),
                     false);
    // Both old tasks score 2/3 on both rewordings: the first old takes the
    // first new; the second takes the next free one.
    EXPECT_EQ(status(QStringLiteral("revisar contrato")), ActionStatus::done);
    EXPECT_EQ(status(QStringLiteral("revisar el contrato")), ActionStatus::dismissed);
    EXPECT_EQ(status(QStringLiteral("firmar contrato")), ActionStatus::open);
}

TEST_F(TaskCarryOverTest, UnchangedTextsKeepTheirKeys)
{
    mark(QStringLiteral("Enviar el informe"), ActionStatus::done);
    mark(QStringLiteral("Pagar"), ActionStatus::dismissed);
    // The bytes are compared later, so even a rewrite that kept the statuses but changed an entry
    // would show.
    const QByteArray before = saved();
    // Owner changed, case and spacing changed: same keys, nothing written.
    store->carryOver(kMeeting, minutes({QStringLiteral("Enviar el informe — Ana"), QStringLiteral("Pagar")}),
                     minutes({QStringLiteral("enviar  el INFORME — Luis"), QStringLiteral("Pagar — Yo")}), false);
    EXPECT_EQ(status(QStringLiteral("Enviar el informe")), ActionStatus::done);
    EXPECT_EQ(status(QStringLiteral("Pagar")), ActionStatus::dismissed);
    EXPECT_EQ(saved(), before);
}

TEST_F(TaskCarryOverTest, NothingHappensWithoutOldMinutesOrAChange)
{
    mark(QStringLiteral("Pagar"), ActionStatus::done);
    // With the file gone, finding it again at the end would mean that one of the calls below wrote
    // it.
    QFile::remove(dir.filePath(QStringLiteral("tasks.json")));
    store->carryOver(kMeeting, std::nullopt, minutes({QStringLiteral("Cobrar")}), false);
    // Missing new minutes are not the same as minutes without tasks: the status of "Pagar" is
    // kept, not dropped.
    store->carryOver(kMeeting, minutes({QStringLiteral("Pagar")}), std::nullopt, false);
    store->carryOver(kMeeting, minutes({QStringLiteral("Pagar")}), minutes({QStringLiteral("Pagar")}), true);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tasks.json"))));
    EXPECT_EQ(status(QStringLiteral("Pagar")), ActionStatus::done);
}

TEST_F(TaskCarryOverTest, SameOrderMovesByPosition)
{
    mark(QStringLiteral("Uno"), ActionStatus::done);
    mark(QStringLiteral("Dos"), ActionStatus::dismissed);
    mark(QStringLiteral("Tres"), ActionStatus::done);
    // "Dos" and "Algo muy distinto" share no word, so only their common second place can carry the
    // status over.
    store->carryOver(kMeeting, minutes({QStringLiteral("Uno"), QStringLiteral("Dos"), QStringLiteral("Tres")}),
                     minutes({QStringLiteral("Uno"), QStringLiteral("Algo muy distinto"), QStringLiteral("Tres")}), true);
    EXPECT_EQ(status(QStringLiteral("Algo muy distinto")), ActionStatus::dismissed);
    EXPECT_EQ(status(QStringLiteral("Dos")), ActionStatus::open);
    EXPECT_EQ(status(QStringLiteral("Uno")), ActionStatus::done);
    EXPECT_EQ(status(QStringLiteral("Tres")), ActionStatus::done);
}

TEST_F(TaskCarryOverTest, SameOrderShiftsStatusesAlong)
{
    mark(QStringLiteral("Aaa"), ActionStatus::done);
    mark(QStringLiteral("Bbb"), ActionStatus::dismissed);
    // "Bbb" is both an old and a new text. The old statuses must be taken before new ones are set:
    // writing done to "Bbb" first and then reading it for "Ccc" would give "Ccc" done instead of
    // dismissed.
    store->carryOver(kMeeting, minutes({QStringLiteral("Aaa"), QStringLiteral("Bbb")}),
                     minutes({QStringLiteral("Bbb"), QStringLiteral("Ccc")}), true);
    EXPECT_EQ(status(QStringLiteral("Aaa")), ActionStatus::open);
    EXPECT_EQ(status(QStringLiteral("Bbb")), ActionStatus::done);
    EXPECT_EQ(status(QStringLiteral("Ccc")), ActionStatus::dismissed);
}

TEST_F(TaskCarryOverTest, SameOrderWithAnotherCountMatchesByWords)
{
    mark(QStringLiteral("Dos"), ActionStatus::done);
    mark(QStringLiteral("enviar informe trimestral"), ActionStatus::done);
    // Two old tasks against three new ones rule out pairing by position, even with true passed.
    // The report task then moves by its words, 3 of 4.
    store->carryOver(kMeeting, minutes({QStringLiteral("Dos"), QStringLiteral("enviar informe trimestral")}),
                     minutes({QStringLiteral("Cero"), QStringLiteral("Uno"), QStringLiteral("enviar informe trimestral revisado")}), true);
    // By position "Dos" would go to "Uno"; matching drops it instead.
    EXPECT_EQ(status(QStringLiteral("Uno")), ActionStatus::open);
    EXPECT_EQ(status(QStringLiteral("Dos")), ActionStatus::open);
    EXPECT_EQ(status(QStringLiteral("enviar informe trimestral revisado")), ActionStatus::done);
}

TEST_F(TaskCarryOverTest, OtherEntriesOfTheMeetingStay)
{
    mark(QStringLiteral("tarea agregada a mano"), ActionStatus::done);
    store->set(ActionStatus::done, ActionItem::taskKey(QStringLiteral("m2"), QStringLiteral("Pagar")));
    mark(QStringLiteral("Pagar"), ActionStatus::done);
    // Only "Pagar" of this meeting is in the old minutes, so only its entry may be touched. It
    // shares no word with "Cobrar" and is dropped.
    store->carryOver(kMeeting, minutes({QStringLiteral("Pagar")}), minutes({QStringLiteral("Cobrar")}), false);
    EXPECT_EQ(status(QStringLiteral("tarea agregada a mano")), ActionStatus::done);
    EXPECT_EQ(store->status(ActionItem::taskKey(QStringLiteral("m2"), QStringLiteral("Pagar"))), ActionStatus::done);
    EXPECT_EQ(status(QStringLiteral("Pagar")), ActionStatus::open);
    // The drop was written.
    store->flush();
    // A second store on the same folder knows only what was saved, which shows that the drop and
    // the kept entry both reached the disk.
    TaskStore reloaded(telemetry, dir.path(), *settings, clock);
    EXPECT_EQ(reloaded.status(key(QStringLiteral("Pagar"))), ActionStatus::open);
    EXPECT_EQ(reloaded.status(key(QStringLiteral("tarea agregada a mano"))), ActionStatus::done);
}
