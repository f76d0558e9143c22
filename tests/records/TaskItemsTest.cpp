/*
 * Checks that one TaskItems, kept while its meetings change, gives the same list as
 * ActionItem::extract over those meetings, and counts how many meetings it derived to get there. A
 * table of steps runs in order against a single TaskItems and a single vector, so each step starts
 * from what the earlier ones left. The expected number is the difference in derivedCount() around
 * one call, not a total.
 */
#include "records/TaskItems.h"

#include "foundation/AppLanguage.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

// Meeting n starts n days after 3 March 2025, so meeting(9) starts on 12 March and shares no id
// with the six built first.
Meeting meeting(int n)
{
    Meeting m;
    m.id = QStringLiteral("m%1").arg(n);
    m.appName = QStringLiteral("Zoom");
    m.startedAt = QDateTime(QDate(2025, 3, 3), QTime(10, 0), QTimeZone::UTC).addDays(n);
    m.summary = QStringLiteral("## Tareas\n- [ ] Revisar el informe %1 — Ana\n- [ ] Llamar — Yo\n").arg(n);
    m.addedTasks = std::vector<AddedTask>{
        {QUuid::createUuid(), QStringLiteral("Enviar la factura %1").arg(n), std::nullopt,
         QDateTime(QDate(2025, 3, 4), QTime(9, 0), QTimeZone::UTC)}};
    return m;
}

} // namespace

// Every answer is extract's over the same meetings; only the meetings that
// changed, in a way extraction reads, are derived again.
TEST(TaskItemsTest, DerivesAgainOnlyWhatChanged)
{
    AppLanguage::setCurrent(AppLanguage::spanish);
    std::vector<Meeting> meetings;
    for (int i = 0; i < 6; ++i)
        meetings.push_back(meeting(i));
    TaskItems items;
    struct Step {
        const char* what;
        std::function<void()> change;
        QString userName;
        qint64 derived;
    };
    const std::vector<Step> steps = {
        {"first", [] {}, QString(), 6},
        {"nothing changed", [] {}, QString(), 0},
        {"a transcript is not read", [&] { meetings[1].transcript.push_back({Speaker::me(), 0, 1, QStringLiteral("hola")}); },
         QString(), 0},
        {"new minutes", [&] { meetings[2].summary = QStringLiteral("- [ ] Otra cosa — Luis"); }, QString(), 1},
        {"a new title", [&] { meetings[3].customTitle = QStringLiteral("Plan semanal"); }, QString(), 1},
        {"an added to-do", [&] { meetings[4].addedTasks->push_back({QUuid::createUuid(), QStringLiteral("Más"), std::nullopt, {}}); },
         QString(), 1},
        {"a later start", [&] { meetings[5].startedAt = meetings[5].startedAt.addDays(1); }, QString(), 1},
        {"one gone, one more", [&] { meetings.erase(meetings.begin()); meetings.push_back(meeting(9)); }, QString(), 1},
        {"the user's name", [] {}, QStringLiteral("Ana"), 6},
        {"the language", [] { AppLanguage::setCurrent(AppLanguage::english); }, QStringLiteral("Ana"), 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The change comes before the count is taken, so the difference covers the call to items()
        // alone.
        step.change();
        const qint64 before = items.derivedCount();
        EXPECT_EQ(items.items(meetings, step.userName), ActionItem::extract(meetings, step.userName));
        EXPECT_EQ(items.derivedCount() - before, step.derived);
    }
    // A meeting forgotten is derived again when next asked for.
    items.forget(meetings[2].id);
    const qint64 before = items.derivedCount();
    // Same name and language as in the last step, so the forgotten meeting is all that differs.
    // After the erase, index 2 holds m3.
    items.items(meetings, QStringLiteral("Ana"));
    EXPECT_EQ(items.derivedCount() - before, 1);
    // The language is set by a static call and would otherwise stay English for later tests in the
    // same process.
    AppLanguage::setCurrent(AppLanguage::spanish);
}
