/*
 * Lets a test decide when and how the cloud model replies while a QML page is on screen. SetUp
 * replaces the environment's converse call with a coroutine that records the question in asked and
 * suspends; answer() then completes it with a text or a failure, and the page updates through the
 * model. Tests add meetings first, call load() to show a page, and look items up by object name.
 * TearDown undoes this in a fixed order: page, pending replies, model, base fixture.
 */
#pragma once

// A real application model over a temporary data folder for the brief,
// follow-up and series pages, with meetings written straight to its store.
#include "QmlHarness.h"
#include "model/ModelTestSupport.h"

#include "foundation/AppLanguage.h"
#include "records/MeetingStore.h"
#include "summaries/ClaudeClient.h"
#include "summaries/SummaryError.h"
#include "ui/tasks/TasksQml.h"

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <qcorofuture.h>

#include <QDir>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace kavu::test {

class PanelPagesFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // The language is shared by the whole process, so it is set here and does not depend on
        // which test ran before.
        AppLanguage::setCurrent(AppLanguage::spanish);
        auto env = environment();
        // The cloud model's replies wait until the test releases them.
        env.converse = [this](QString, QList<ClaudeClient::Turn> turns, int, std::optional<QString>, bool,
                              std::optional<QString>) -> QCoro::Task<ClaudeClient::Reply> {
            // Shared between this coroutine and the entry in asked, so the test can still complete
            // it while the coroutine is suspended.
            auto promise = std::make_shared<QPromise<std::optional<ClaudeClient::Reply>>>();
            promise->start();
            QFuture<std::optional<ClaudeClient::Reply>> future = promise->future();
            asked.push_back({turns.isEmpty() ? QString() : turns.back().text, promise});
            const std::optional<ClaudeClient::Reply> reply = co_await future;
            // An empty reply stands for a failed call and reaches the caller as an exception.
            if (!reply)
                throw SummaryError(QStringLiteral("La nube no respondió."));
            co_return *reply;
        };
        model = std::make_unique<TestableAppModel>(std::move(env));
    }
    void TearDown() override
    {
        // The page goes first, since its items are bound to the model.
        harness.reset();
        for (Asked& question : asked)
            if (!question.reply->future().isFinished()) {
                // Questions still open are finished as failures, because a coroutine left
                // suspended would never return to the model. The empty result is added before
                // finishing, as the waiting side reads one.
                question.reply->addResult(std::nullopt);
                question.reply->finish();
            }
        // Runs the event loop once more so the resumed coroutines can end while the model still
        // exists.
        QTest::qWait(1);
        model.reset();
        ModelFixture::TearDown();
    }

    // A finished meeting `daysAgo` days before now, lasting 30 minutes.
    Meeting addMeeting(const QString& id, double daysAgo, std::optional<QString> custom = {},
                       std::optional<QString> summary = {})
    {
        Meeting m;
        m.id = id;
        m.title = QStringLiteral("Reunión ") + id;
        m.customTitle = std::move(custom);
        m.appName = QStringLiteral("Zoom");
        // Fractions work: 0.5 gives 43200 seconds, so the meeting starts twelve hours before the
        // fixture clock's time.
        m.startedAt = clock.now().addSecs(qint64(-daysAgo * 86400));
        m.endedAt = m.startedAt.addSecs(1800);
        m.status = MeetingStatus::done;
        m.summary = std::move(summary);
        EXPECT_TRUE(QDir().mkpath(model->store().meetingsFolder() + u'/' + id));
        model->store().save(m);
        // Read back from the store, so the test compares with what was kept and not with what was
        // passed in.
        return *model->store().meeting(id);
    }

    // Loads, changes and saves the whole record. An unknown id fails the test here and change is
    // not called.
    void edit(const QString& id, const std::function<void(Meeting&)>& change)
    {
        std::optional<Meeting> m = model->store().meeting(id);
        ASSERT_TRUE(m.has_value());
        change(*m);
        model->store().save(*m);
    }

    std::vector<QString> eventNames() const
    {
        std::vector<QString> names;
        for (const auto& event : telemetry.events)
            names.push_back(event.name);
        return names;
    }

    // Each call replaces the harness, so items found on an earlier page must not be used
    // afterwards.
    bool load(const QString& url, const QVariantMap& properties, QSize size = QSize(760, 640))
    {
        harness = std::make_unique<QmlHarness>();
        // The brief page's back link comes from the to-do list's module.
        registerTasksQml();
        if (!harness->loadFixed(url, properties, size))
            return false;
        harness->settle();
        return true;
    }
    QQuickItem* find(const QString& name) const { return harness->find(name); }
    // False both for an item that is hidden and for one that does not exist.
    bool shown(const QString& name) const
    {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }

    // Answers the oldest unanswered question; none gives a failure.
    void answer(size_t index, std::optional<QString> text)
    {
        // Answered questions stay in asked, so the index counts from the first one of the test:
        // after answering 0, the next is 1. Each may be answered once.
        ASSERT_LT(index, asked.size());
        std::optional<ClaudeClient::Reply> reply;
        if (text)
            reply = ClaudeClient::Reply{*text, ClaudeUsage{100, 50, 0, 0, 1, 0.012}};
        asked[index].reply->addResult(reply);
        asked[index].reply->finish();
        // Gives the waiting coroutine and the page's bindings time to act on the reply before the
        // test goes on.
        QTest::qWait(20);
    }

    struct Asked {
        QString question;
        std::shared_ptr<QPromise<std::optional<ClaudeClient::Reply>>> reply;
    };
    std::vector<Asked> asked;
    std::unique_ptr<TestableAppModel> model;
    std::unique_ptr<QmlHarness> harness;
};

} // namespace kavu::test
