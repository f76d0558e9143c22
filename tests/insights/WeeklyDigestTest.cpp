/*
 * Tests the weekly digest, a notification for Friday at 16:00 that tells what the user took on and
 * what others owe. The free-standing tests check the fire time and the text as plain functions of
 * their input. The fixture tests let the app model create the digest, run a pass and then count
 * the requests that the fake notification centre holds. Scheduling finishes in the event loop, so
 * a test must process events after each change before it looks at the centre.
 */
#include "insights/WeeklyDigest.h"

#include "BriefsFixture.h"
#include "model/MeetingBrief.h"
#include "summaries/LanguageGuard.h"

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

ActionItem owedBy(const QString& owner, const QString& text = QStringLiteral("algo"))
{
    ActionItem item;
    item.text = text;
    item.owner = owner;
    return item;
}

// isMine is set by hand: in an item built like this, nothing derives it from the owner.
ActionItem mineItem()
{
    ActionItem item;
    item.text = QStringLiteral("mío");
    item.owner = QStringLiteral("Yo");
    item.isMine = true;
    return item;
}

class DigestFixture : public BriefsFixture {
protected:
    // The factory must be in the environment before the model is built, because the model creates
    // the digest itself. Processing events then lets the first request reach the centre.
    void startDigest()
    {
        AppModel::Environment env = environment();
        env.makeDigest = [](AppModel& m) { return std::make_unique<WeeklyDigest>(m); };
        model = std::make_unique<TestableAppModel>(std::move(env));
        QCoreApplication::processEvents();
    }
    // The cast holds only because startDigest() or the test itself put a factory for this type
    // into the environment. Call it only while the model exists.
    WeeklyDigest& digest() { return static_cast<WeeklyDigest&>(*model->weeklyDigest()); }
    void pass()
    {
        digest().refresh();
        QCoreApplication::processEvents();
    }
    // Counts by identifier, so other notifications in the centre do not disturb the result.
    std::size_t digestsPending() const
    {
        return std::size_t(std::ranges::count(notifications.pending, WeeklyDigest::requestIdentifier,
                                              &NotificationRequest::identifier));
    }
};

} // namespace

// The fire time is strictly after the given moment: 15:59 on a Friday gives the same day, 16:00
// sharp gives the next week. The hour is kept on the local clock, not by adding seven days of
// seconds. From 27 March 16:00 (15:00 UTC) such a sum would reach 3 April 15:00 UTC, which is
// 17:00 in summer time; 14:00 UTC is right.
TEST(WeeklyDigestFire, NextFridayAtFourInLocalTime)
{
    struct Case { QDateTime now; QDateTime fire; };
    const std::vector<Case> cases = {
        {local(2026, 3, 13, 15, 59), local(2026, 3, 13, 16, 0)},
        {local(2026, 3, 13, 16, 0), local(2026, 3, 20, 16, 0)},
        {local(2026, 3, 13, 16, 0).addSecs(1), local(2026, 3, 20, 16, 0)},
        {local(2026, 3, 14, 9, 0), local(2026, 3, 20, 16, 0)},
        {local(2026, 3, 9, 0, 0), local(2026, 3, 13, 16, 0)},
        // Across the change to summer time (29 March) and back (25 October).
        {local(2026, 3, 28, 12, 0), QDateTime(QDate(2026, 4, 3), QTime(14, 0), QTimeZone::UTC)},
        {local(2026, 3, 27, 16, 30), QDateTime(QDate(2026, 4, 3), QTime(14, 0), QTimeZone::UTC)},
        {local(2026, 10, 24, 12, 0), QDateTime(QDate(2026, 10, 30), QTime(15, 0), QTimeZone::UTC)},
        {local(2026, 10, 23, 17, 0), QDateTime(QDate(2026, 10, 30), QTime(15, 0), QTimeZone::UTC)},
    };
    for (const Case& c : cases) {
        // The moment goes in as UTC, so nextFire has to find the local weekday and hour itself.
        const std::optional<QDateTime> fire = WeeklyDigest::nextFire(c.now.toUTC());
        ASSERT_TRUE(fire.has_value()) << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(fire->toUTC(), c.fire.toUTC()) << c.now.toString(Qt::ISODate).toStdString();
    }
}

// A part with a count of zero is left out, and with both at zero the body is empty. "cosa" and
// "hecha" each follow their own number, so "1 cosa (0 hechas)" is right. The number owed counts
// items while the names count people: "Luis" and "luis" give 2 items and one name. Up to three
// names are written out; four become two names and "2 más".
TEST(WeeklyDigestBody, SentencesInBothLanguages)
{
    struct Case {
        AppLanguage::Value language;
        int mine;
        int done;
        QStringList owners;
        QString body;
    };
    const QStringList four{QStringLiteral("Marta (ventas)"), QStringLiteral("Luis"), QStringLiteral("Eva"),
                           QStringLiteral("Pablo")};
    const QStringList three{QStringLiteral("Marta"), QStringLiteral("Luis"), QStringLiteral("Eva")};
    const std::vector<Case> cases = {
        {AppLanguage::spanish, 3, 1, {}, QStringLiteral("Quedaste en 3 cosas (1 hecha).")},
        {AppLanguage::spanish, 1, 0, {}, QStringLiteral("Quedaste en 1 cosa (0 hechas).")},
        {AppLanguage::spanish, 1, 1, {QStringLiteral("Eva")}, QStringLiteral("Quedaste en 1 cosa (1 hecha). Te deben 1: Eva.")},
        {AppLanguage::spanish, 0, 0, four, QStringLiteral("Te deben 4: Marta, Luis y 2 más.")},
        {AppLanguage::spanish, 0, 0, three, QStringLiteral("Te deben 3: Marta, Luis y Eva.")},
        {AppLanguage::spanish, 2, 2, {QStringLiteral("Luis"), QStringLiteral("luis")},
         QStringLiteral("Quedaste en 2 cosas (2 hechas). Te deben 2: Luis.")},
        {AppLanguage::english, 3, 1, four,
         QStringLiteral("You took on 3 things (1 done). Others owe you 4: Marta, Luis, and 2 more.")},
        {AppLanguage::english, 1, 0, {QStringLiteral("Eva")},
         QStringLiteral("You took on 1 thing (0 done). Others owe you 1: Eva.")},
        {AppLanguage::english, 0, 0, {}, QString()},
    };
    for (const Case& c : cases) {
        // body() takes only the summary and writes in the current language, so the guard has to
        // come first.
        LanguageGuard language(c.language);
        WeekSummary summary;
        for (int i = 0; i < c.mine; ++i)
            summary.mine.push_back(mineItem());
        summary.mineDone = c.done;
        for (const QString& owner : c.owners)
            summary.owed.push_back(owedBy(owner));
        EXPECT_EQ(WeeklyDigest::body(summary), c.body) << c.body.toStdString();
    }
}

// Runs the same n through the line of a meeting brief and the body of the digest, where singular
// and plural must change at the same point. For n = 2 the brief holds six open items, two of each
// kind.
TEST(CountedTexts, ZeroOneAndTwoInBothLanguages)
{
    struct Case {
        AppLanguage::Value language;
        int n;
        QString brief;  // n of mine, n owed, n without owner
        QString digest; // n of mine with n done, n owed
    };
    const std::vector<Case> cases{
        {AppLanguage::spanish, 0, QString(), QString()},
        {AppLanguage::spanish, 1, QStringLiteral("Debes 1 pendiente · Te deben 1 · 1 sin responsable"),
         QStringLiteral("Quedaste en 1 cosa (1 hecha). Te deben 1: P0.")},
        {AppLanguage::spanish, 2, QStringLiteral("Debes 2 pendientes · Te deben 2 · 2 sin responsable"),
         QStringLiteral("Quedaste en 2 cosas (2 hechas). Te deben 2: P0 y P1.")},
        {AppLanguage::english, 0, QString(), QString()},
        {AppLanguage::english, 1, QStringLiteral("You owe 1 to-do · Others owe you 1 · 1 unassigned"),
         QStringLiteral("You took on 1 thing (1 done). Others owe you 1: P0.")},
        {AppLanguage::english, 2, QStringLiteral("You owe 2 to-dos · Others owe you 2 · 2 unassigned"),
         QStringLiteral("You took on 2 things (2 done). Others owe you 2: P0 and P1.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        LanguageGuard language(c.language);
        MeetingBrief brief;
        WeekSummary summary;
        for (int i = 0; i < c.n; ++i) {
            brief.open.push_back(mineItem());
            brief.open.push_back(owedBy(QStringLiteral("P%1").arg(i)));
            ActionItem nobody;
            nobody.text = QStringLiteral("suelto %1").arg(i);
            brief.open.push_back(nobody);
            summary.mine.push_back(mineItem());
            summary.owed.push_back(owedBy(QStringLiteral("P%1").arg(i)));
        }
        summary.mineDone = c.n;
        EXPECT_EQ(brief.countsLine(), c.brief);
        EXPECT_EQ(WeeklyDigest::body(summary), c.digest);
    }
}

// The second digest has the same identifier as the model's own, so after both have scheduled there
// is still one request. Once the model is gone, schedule() has to notice this and withdraw the
// request instead of reading the model.
TEST_F(DigestFixture, APassWithTheModelGoneRemovesThePendingRequest)
{
    seriesMeeting(QStringLiteral("Ventas"), clock.now().addSecs(-3600), QStringLiteral("- [ ] Enviar las cifras — Marta"));
    startDigest();
    WeeklyDigest outliving(*model); // the notification centre outlives the model too
    // Waits until the coroutine has ended, so the count below sees its result.
    QCoro::waitFor(outliving.schedule());
    ASSERT_EQ(digestsPending(), 1u);
    model.reset();
    QCoro::waitFor(outliving.schedule());
    EXPECT_EQ(digestsPending(), 0u);
}

TEST_F(DigestFixture, EveryPassLeavesAtMostOneRequestForTheNextFriday)
{
    // Monday 2 March 2026; a meeting this week with something owed.
    seriesMeeting(QStringLiteral("Ventas"), clock.now().addSecs(-3600),
                  QStringLiteral("- [ ] Enviar las cifras — Marta\n- [ ] Cerrar el acta — Yo"));
    startDigest();
    ASSERT_EQ(digestsPending(), 1u);
    // This refers into the centre's list. Read it only before the passes below, which may replace
    // the request.
    const NotificationRequest& request = notifications.pending.front();
    EXPECT_EQ(request.title, QStringLiteral("Tu semana"));
    EXPECT_EQ(request.body, QStringLiteral("Quedaste en 1 cosa (0 hechas). Te deben 1: Marta."));
    EXPECT_EQ(request.userInfo, (QVariantMap{{QStringLiteral("openTask"), true}}));
    ASSERT_TRUE(request.fireAt.has_value());
    EXPECT_EQ(*request.fireAt, local(2026, 3, 6, 16, 0));
    EXPECT_EQ(request.staleAt, std::optional<QDateTime>(local(2026, 3, 7, 16, 0))); // dropped a day late

    for (int i = 0; i < 3; ++i) {
        clock.advance(600);
        pass();
        EXPECT_EQ(digestsPending(), 1u);
    }

    // Switched off: none.
    model->setWeeklyDigestEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(digestsPending(), 0u);
    model->setWeeklyDigestEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(digestsPending(), 1u);

    // After Friday 16:00 the summary is of the coming week: only what is
    // owed (within 30 days) can still make a request.
    clock.set(local(2026, 3, 7, 10, 0).toUTC());
    pass();
    ASSERT_EQ(digestsPending(), 1u);
    EXPECT_EQ(notifications.pending.front().body, QStringLiteral("Te deben 1: Marta."));
    EXPECT_EQ(*notifications.pending.front().fireAt, local(2026, 3, 13, 16, 0));

    // Nothing left to say: the earlier request goes.
    model->tasks().set(ActionStatus::done, ActionItem::taskKey(model->store().meetings().front().id,
                                                               QStringLiteral("Enviar las cifras")));
    pass();
    EXPECT_EQ(digestsPending(), 0u);
}

// Here the environment holds back the start of services: the model hands over a callback, and the
// digest may do nothing until it is called.
TEST_F(DigestFixture, AStartLeftToTheShellSchedulesTheDigestThenAndItKeepsItsFriday)
{
    seriesMeeting(QStringLiteral("Ventas"), clock.now().addSecs(-3600),
                  QStringLiteral("- [ ] Enviar las cifras — Marta\n- [ ] Cerrar el acta — Yo"));
    AppModel::Environment env = environment();
    env.makeDigest = [](AppModel& m) { return std::make_unique<WeeklyDigest>(m); };
    std::function<void()> start;
    env.deferServices = [&](std::function<void()> later) { start = std::move(later); };
    model = std::make_unique<TestableAppModel>(std::move(env));
    QCoreApplication::processEvents();
    // Before the first screen is drawn: nothing asked of the centre.
    EXPECT_EQ(digestsPending(), 0u);
    // Looks at what was ever added too, so a request made early and then withdrawn would also
    // fail.
    EXPECT_TRUE(notifications.added.empty());

    // Fatal, because calling an empty std::function throws.
    ASSERT_TRUE(start);
    start();
    QCoreApplication::processEvents();
    ASSERT_EQ(digestsPending(), 1u);
    const NotificationRequest& request = notifications.pending.front();
    EXPECT_EQ(request.body, QStringLiteral("Quedaste en 1 cosa (0 hechas). Te deben 1: Marta."));
    ASSERT_TRUE(request.fireAt.has_value());
    EXPECT_EQ(*request.fireAt, local(2026, 3, 6, 16, 0));
    // Its timer runs on from the late start.
    const auto* timer = digest().findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // QTimer counts in milliseconds, hence the factor.
    EXPECT_EQ(timer->interval(), WeeklyDigest::timerSeconds * 1000);
}

// A zone whose clocks jump at 16:00 on Fridays: forward on the last Friday
// of March, back on the last Friday of October.
TEST(WeeklyDigestFire, FourOClockSkippedOrRepeated)
{
    const QByteArray saved = qgetenv("TZ");
    // Standard time is one hour ahead of UTC and summer time two. On 27 March 16:00 becomes 17:00
    // at 15:00 UTC; on 30 October 17:00 becomes 16:00 again, also at 15:00 UTC.
    qputenv("TZ", "XST-1XDT,M3.5.5/16,M10.5.5/17");
    // Makes the C library take up the changed variable.
    tzset();
    // Skipped: the first moment after the jump, 15:00 UTC.
    const std::optional<QDateTime> skipped =
        WeeklyDigest::nextFire(QDateTime(QDate(2026, 3, 27), QTime(8, 0), QTimeZone::UTC));
    // Repeated (30 October, 16:00 happens at 14:00 and 15:00 UTC): the first.
    const std::optional<QDateTime> repeated =
        WeeklyDigest::nextFire(QDateTime(QDate(2026, 10, 30), QTime(8, 0), QTimeZone::UTC));
    // The zone is put back before the assertions, since a failing ASSERT leaves the function and
    // later tests would run in this zone.
    qputenv("TZ", saved);
    tzset();
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->toUTC().toString(Qt::ISODate).toStdString(), "2026-03-27T15:00:00Z");
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(repeated->toUTC().toString(Qt::ISODate).toStdString(), "2026-10-30T14:00:00Z");
}
