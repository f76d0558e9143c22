/*
 * Test support that runs an app model with the real brief scheduler over an in-memory calendar. A
 * test first fills `events` and stores any past meetings, then calls start(), which copies the
 * events into an EventCalendar, hands that to the model's environment and spins the Qt event loop
 * until scheduling ends. From then on changes go through `calendar->list` and pass(), because
 * `events` is not read again. What the scheduler recorded is read back from the settings with
 * sent().
 */
#pragma once

#include "SearchFixtures.h"
#include "foundation/AppLanguage.h"
#include "insights/MeetingBriefs.h"
#include "model/ModelTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <functional>

namespace kavu::test {

// A calendar that holds the events it is given and counts its queries.
class EventCalendar final : public CalendarSource {
public:
    QString id() const override { return QStringLiteral("cal"); }
    bool isAuthorized() const override { return true; }
    // Only an event's start decides whether it is in the window, and both bounds count. The count
    // rises before the hook runs, so a hook can recognise the first query by `queries == 1`.
    QFuture<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) override
    {
        ++queries;
        if (onQuery)
            onQuery();
        std::vector<CalendarEvent> out;
        for (const CalendarEvent& e : list)
            if (e.start >= from && e.start <= to)
                out.push_back(e);
        return QtFuture::makeReadyValueFuture(std::move(out));
    }
    QFuture<bool> requestAccess() override { return QtFuture::makeReadyValueFuture(true); }

    std::vector<CalendarEvent> list;
    int queries = 0;
    std::function<void()> onQuery;
};

inline CalendarEvent event(const QString& id, const QString& title, const QDateTime& start)
{
    CalendarEvent e;
    e.source = QStringLiteral("cal");
    e.eventID = id;
    e.title = title;
    e.start = start;
    e.end = start.addSecs(1800);
    return e;
}

// A model with the real brief scheduler over a calendar of chosen events.
class BriefsFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // The tests compare Spanish texts, so the language is fixed here.
        AppLanguage::setCurrent(AppLanguage::spanish);
        settings->setBool(QStringLiteral("calendarEnabled"), true);
    }

    void TearDown() override
    {
        // briefs() casts without a check, so the type is tested first: a test may never have
        // called start(). The model goes before the base fixture that supplied its environment.
        if (model && dynamic_cast<MeetingBriefs*>(model->briefs()))
            waitForPasses();
        model.reset();
        ModelFixture::TearDown();
    }

    // A finished meeting of the series `title`, stored before the model starts.
    Meeting seriesMeeting(const QString& title, const QDateTime& start, const QString& minutes)
    {
        MeetingStore store(dataFolder, clock);
        auto meeting = store.create(QStringLiteral("Zoom"));
        EXPECT_TRUE(meeting.has_value());
        meeting->status = MeetingStatus::done;
        meeting->customTitle = title;
        meeting->startedAt = start;
        meeting->summary = minutes;
        store.save(*meeting);
        return *meeting;
    }

    void start()
    {
        AppModel::Environment env = environment();
        auto source = std::make_unique<EventCalendar>();
        source->list = events;
        // Taken before ownership moves to the environment. The pointer does not own the calendar
        // and is good only while the model keeps it.
        calendar = source.get();
        std::vector<std::unique_ptr<CalendarSource>> sources;
        sources.push_back(std::move(source));
        env.calendarSources = std::move(sources);
        env.makeBriefs = [](AppModel& m) { return std::make_unique<MeetingBriefs>(m); };
        model = std::make_unique<TestableAppModel>(std::move(env));
        waitForPasses();
    }

    MeetingBriefs& briefs() { return static_cast<MeetingBriefs&>(*model->briefs()); }

    void waitForPasses()
    {
        QElapsedTimer waited;
        waited.start();
        // The limit of five seconds turns a pass that never ends into a failure instead of a hang.
        while (briefs().isScheduling() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(briefs().isScheduling());
    }

    void pass()
    {
        briefs().refresh();
        waitForPasses();
    }

    // A missing key or a value that is no object reads as an empty object.
    QJsonObject sent() const
    {
        return settings->object(MeetingBriefs::sentKey).value_or(QJsonObject());
    }

    std::vector<CalendarEvent> events;
    EventCalendar* calendar = nullptr;
    std::unique_ptr<TestableAppModel> model;
};

} // namespace kavu::test
