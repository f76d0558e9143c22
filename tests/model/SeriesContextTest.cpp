/*
 * Checks what a series of meetings hands on: the earlier minutes as history, the open tasks of the
 * same project outside the series, and the brief for a given date. A test writes its meetings as
 * files through the fixture, calls load() so that the stores read them, and then asks a
 * SeriesContext built over those stores. The order is fixed, since the stores do not exist before
 * load(). Start times decide what is earlier, and a meeting at the very same time does not count.
 */
#include "model/SeriesContext.h"

#include "StoreFixture.h"
#include "foundation/AppLanguage.h"
#include "records/MeetingSeries.h"

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

class SeriesContextTest : public StoreFixture {
protected:
    // The base comes first because it makes the data folder and the settings. The language is
    // fixed because the expected lines hold Spanish words, such as "sin responsable" and "20 abr".
    void SetUp() override
    {
        StoreFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
    }
    // Dereferences the three stores, which are null until load() has run.
    SeriesContext context() { return SeriesContext(*store, *tasks, *projects); }

    // Without a fourth argument the meeting has short minutes; passing std::nullopt there makes
    // one with no minutes at all. A `custom` of std::nullopt leaves the title to the calendar
    // event or the automatic title.
    Meeting titled(const QString& id, const QDateTime& start, std::optional<QString> custom,
                   std::optional<QString> summary = QStringLiteral("## Resumen\nok"))
    {
        Meeting m = makeMeeting(id, start, std::move(summary));
        m.customTitle = std::move(custom);
        return m;
    }
    // The optional is dereferenced unchecked, so the title given must have a key.
    QString key(const QString& title) { return *MeetingSeries::seriesKey(title); }
};

} // namespace

// The titles differ in case, accent and inner spaces and still share one key. The history takes
// the meeting of 3 May and leaves out the one starting at the same moment as `now` and the one a
// week later.
TEST_F(SeriesContextTest, HistoryComesFromEarlierMeetingsWithTheSameCustomTitle)
{
    const Meeting now = titled(QStringLiteral("now"), utc(2025, 5, 10), QStringLiteral("Semanal  de equipo"));
    write(now);
    write(titled(QStringLiteral("before"), utc(2025, 5, 3), QStringLiteral("semanal de Équipo"),
                 QStringLiteral("## Resumen\nHablamos del presupuesto")));
    write(titled(QStringLiteral("same-time"), utc(2025, 5, 10), QStringLiteral("Semanal de equipo"),
                 QStringLiteral("## Resumen\nA la vez")));
    write(titled(QStringLiteral("after"), utc(2025, 5, 17), QStringLiteral("Semanal de equipo"),
                 QStringLiteral("## Resumen\nDespués")));
    // Earlier than `now` and with the same words as its event's title, but without a custom title:
    // the history does not take it, although a brief does place a meeting in a series by its
    // event.
    Meeting byEvent = titled(QStringLiteral("event"), utc(2025, 5, 1), std::nullopt, QStringLiteral("## Resumen\nEvento"));
    byEvent.calendarEvent = event(QStringLiteral("Semanal de equipo"));
    write(byEvent);
    load();

    const QString history = context().seriesHistory(now);
    EXPECT_TRUE(history.contains(QStringLiteral("Hablamos del presupuesto")));
    EXPECT_FALSE(history.contains(QStringLiteral("A la vez")));
    EXPECT_FALSE(history.contains(QStringLiteral("Después")));
    EXPECT_FALSE(history.contains(QStringLiteral("Evento")));

    // A blank title counts as no title. Both meetings start after those stored, so the empty
    // history comes from the missing key and not from the dates.
    EXPECT_TRUE(context().seriesHistory(titled(QStringLiteral("x"), utc(2025, 6, 1), QStringLiteral("   "))).isEmpty());
    EXPECT_TRUE(context().seriesHistory(titled(QStringLiteral("x"), utc(2025, 6, 1), std::nullopt)).isEmpty());
}

// Twenty meetings with ten open tasks each make 200 lines, 50 more than the limit. Newest first,
// 150 lines are the 15 meetings from 19 down to 5, so the list ends with task 5.9.
TEST_F(SeriesContextTest, ProjectPendingSkipsTheSeriesAndKeepsThe150Newest)
{
    Meeting now = titled(QStringLiteral("now"), utc(2025, 5, 10), QStringLiteral("Semanal"));
    now.projectTags = std::vector<QString>{QStringLiteral("alfa")};
    write(now);
    // Newer than the twenty others and under the same tag: its task would come first if the series
    // of `now` were not skipped.
    Meeting sameSeries = titled(QStringLiteral("serie"), utc(2025, 5, 3), QStringLiteral("semanal"),
                                QStringLiteral("- [ ] De la serie — Ana"));
    sameSeries.projectTags = now.projectTags;
    write(sameSeries);
    for (int i = 0; i < 20; ++i) {
        QString minutes;
        for (int n = 0; n < 10; ++n)
            minutes += QStringLiteral("- [ ] Pendiente %1.%2\n").arg(i).arg(n);
        // Meeting 19 starts on 1 April plus 19 days, the "20 abr" of the first line expected. It
        // has a custom and an automatic title, so that line also shows that the custom one wins.
        Meeting other = titled(QStringLiteral("p%1").arg(i), utc(2025, 4, 1).addDays(i),
                               i == 19 ? std::optional<QString>(QStringLiteral("Otra serie")) : std::nullopt, minutes);
        other.projectTags = now.projectTags;
        if (i == 19)
            other.autoTitle = QStringLiteral("Auto");
        write(other);
    }
    Meeting untagged = titled(QStringLiteral("libre"), utc(2025, 5, 1), std::nullopt, QStringLiteral("- [ ] Sin proyecto"));
    write(untagged);
    load();
    // Has to follow load(), which creates the project store.
    projects->registerName(QStringLiteral("alfa"));

    const QStringList lines = context().projectPending(now, QString()).split(u'\n');
    ASSERT_EQ(lines.size(), 150);
    EXPECT_EQ(lines.front(), QStringLiteral("- [ ] Pendiente 19.0 — sin responsable (Otra serie, 20 abr)"));
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("- [ ] Pendiente 5.9 — ")));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("De la serie")));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("Sin proyecto")));

    // The stores are unchanged here: without a tag on the meeting asked about there is no project
    // to look in.
    now.projectTags.reset();
    EXPECT_TRUE(context().projectPending(now, QString()).isEmpty());
}

// The brief for 20 May rests on two meetings, "last" and "first". The others stored are near
// misses: one without minutes, one at the date itself and one whose custom title gives another
// key.
TEST_F(SeriesContextTest, BriefOfASeries)
{
    const QDateTime date = utc(2025, 5, 20);
    Meeting last = titled(QStringLiteral("last"), utc(2025, 5, 13), std::nullopt,
                          QStringLiteral("## Tareas\n- [ ] Enviar el informe — Ana\n"
                                         "## Para la próxima\n- Revisar cifras\n* Llamar a Rosa\n• Fecha\n- NINGUNA\n- \n"));
    // A blank custom title gives way to the event's title, which is what puts this meeting in the
    // series "Semanal".
    last.customTitle = QStringLiteral("   ");
    last.calendarEvent = event(QStringLiteral("Semanal"));
    last.notes = QStringLiteral("  Traer café \n");
    last.addedTasks =
        std::vector<AddedTask>{AddedTask{QUuid::createUuid(), QStringLiteral("Reservar sala"), std::nullopt, utc(2025, 5, 13)}};
    // Transcript and speaker names are filled in so that their absence from the brief's meetings,
    // checked below, means they were left out.
    last.transcript = {{Speaker::me(), 0, 4, QStringLiteral("Hola a todos")}};
    last.speakerNames = std::map<QString, QString>{{QStringLiteral("me"), QStringLiteral("Ana")}};
    write(last);
    write(titled(QStringLiteral("first"), utc(2025, 5, 6), QStringLiteral("SEMANAL"),
                 QStringLiteral("## Tareas\n- [ ] Enviar el informe — Ana\n- [ ] Pagar — Luis\n")));
    // Later than "last", so it would be the last meeting if having minutes were not required.
    write(titled(QStringLiteral("noMinutes"), utc(2025, 5, 15), QStringLiteral("Semanal"), std::nullopt));
    write(titled(QStringLiteral("atDate"), date, QStringLiteral("Semanal"), QStringLiteral("- [ ] Hoy")));
    // The reverse of "last": a custom title that is not blank wins over the event's, so this
    // meeting belongs to "Otra" despite its event.
    Meeting otherKey = titled(QStringLiteral("other"), utc(2025, 5, 14), QStringLiteral("Otra"));
    otherKey.calendarEvent = event(QStringLiteral("Semanal"));
    write(otherKey);
    load();

    const auto brief = context().brief(key(QStringLiteral("Semanal")), date, QString());
    ASSERT_TRUE(brief);
    EXPECT_EQ(brief->lastMeetingID, QStringLiteral("last"));
    EXPECT_EQ(brief->lastDate, utc(2025, 5, 13));
    ASSERT_EQ(brief->earlier.size(), 2u);
    EXPECT_EQ(brief->earlier[1].id, QStringLiteral("first"));
    // Its meetings give those who read them (the page's title, the cloud
    // model's material) what the stored meetings give, without the rest.
    const std::vector<Meeting> stored{*store->meeting(QStringLiteral("last")), *store->meeting(QStringLiteral("first"))};
    EXPECT_EQ(brief->earlier[0].shownTitle(), stored[0].shownTitle());
    EXPECT_EQ(MeetingSeries::material(brief->earlier, *tasks, SeriesContext::historyLimit, clock),
              MeetingSeries::material(stored, *tasks, SeriesContext::historyLimit, clock));
    // The added task is not in the minutes, so the equality above could hold with it lost on both
    // sides; this shows it is there.
    EXPECT_TRUE(MeetingSeries::material(brief->earlier, *tasks, SeriesContext::historyLimit, clock)
                    .contains(QStringLiteral("Reservar sala")));
    EXPECT_TRUE(brief->earlier[0].transcript.empty());
    EXPECT_FALSE(brief->earlier[0].speakerNames);
    // The three bullet signs are stripped; the empty bullet and "NINGUNA", in whatever case it is
    // written, give no entry.
    EXPECT_EQ(brief->pickUp, (QStringList{QStringLiteral("Revisar cifras"), QStringLiteral("Llamar a Rosa"),
                                          QStringLiteral("Fecha")}));
    EXPECT_EQ(brief->notes, QStringLiteral("Traer café"));
    QStringList open;
    for (const ActionItem& item : brief->open)
        open << item.meetingID + u':' + item.text;
    // "Enviar el informe" is open in both meetings but listed once, under the newer one. The older
    // copy goes to `repeats`, which is why "first" gives only "Pagar" here.
    EXPECT_EQ(open, (QStringList{QStringLiteral("last:Enviar el informe"), QStringLiteral("last:Reservar sala"),
                                 QStringLiteral("first:Pagar")}));
    ASSERT_EQ(brief->repeats.size(), 1u);
    EXPECT_EQ(brief->repeats.begin()->second.front().meetingID, QStringLiteral("first"));

    // A meeting at the date itself counts once the date is later.
    EXPECT_EQ(context().brief(key(QStringLiteral("Semanal")), date.addSecs(1), QString())->lastMeetingID,
              QStringLiteral("atDate"));
    EXPECT_FALSE(context().brief(key(QStringLiteral("Nadie")), date, QString()));
    // "first" starts exactly at this date, so nothing is earlier and there is no brief.
    EXPECT_FALSE(context().brief(key(QStringLiteral("Semanal")), utc(2025, 5, 6), QString()));
}

// A heading that merely begins like "Para la próxima" is not the section to pick up from. The
// brief still exists, with an empty list and no notes.
TEST_F(SeriesContextTest, PickUpNeedsTheExactTitleAndNotesOfBlankLinesAreNone)
{
    Meeting m = titled(QStringLiteral("m"), utc(2025, 5, 13), QStringLiteral("Uno"),
                       QStringLiteral("## Para la próxima semana\n- Algo\n"));
    m.notes = QStringLiteral("\n  \n");
    write(m);
    load();
    const auto brief = context().brief(key(QStringLiteral("Uno")), utc(2025, 6, 1), QString());
    ASSERT_TRUE(brief);
    EXPECT_TRUE(brief->pickUp.isEmpty());
    EXPECT_EQ(brief->notes, std::nullopt);
}
