#include "ui/tasks/WeekSummaryCardModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/BackgroundWork.h"
#include "insights/WeekSummary.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "records/TaskItems.h"
#include "platform/LanguageServices.h"
#include "ui/tasks/TaskPage.h"

#include <QFuture>
#include <QPromise>

namespace kavu {

WeekSummaryCardModel::Figures WeekSummaryCardModel::figures(const WeekSummary& summary, const QString& userName)
{
    Figures f;
    // The user's own to-dos alone do not make the card worth showing.
    f.shown = summary.meetingCount != 0 || !summary.owed.empty();
    f.meetings = QString::number(summary.meetingCount);
    f.meetingsCaption = summary.meetingCount == 1 ? kavu::tr("reunión") : kavu::tr("reuniones");
    f.mine = summary.mine.empty() ? QStringLiteral("\u2013")
                                  : QString::number(summary.mineDone) + u'/' + QString::number(summary.mine.size());
    f.owed = QString::number(summary.owed.size());
    // Only the exact empty name: one of spaces counts as set.
    f.nameHint = userName.isEmpty();
    return f;
}

WeekSummaryCardModel::WeekSummaryCardModel(QObject* parent)
    : QObject(parent)
{
}

void WeekSummaryCardModel::connectModel(AppModel& model)
{
    connect(&model, &AppModel::changed, this, &WeekSummaryCardModel::recompute);
    connect(&model, &AppModel::userNameChanged, this, &WeekSummaryCardModel::recompute);
}

void WeekSummaryCardModel::recompute()
{
    if (!m_model) {
        // Nothing to derive: no figures, at once, and any result under way is dropped.
        m_scheduled = false;
        m_shown = m_latest->fetch_add(1) + 1;
        m_figures = {};
        emit changed();
        return;
    }
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &WeekSummaryCardModel::launch, Qt::QueuedConnection);
}

void WeekSummaryCardModel::launch()
{
    m_scheduled = false;
    if (!m_model)
        return;
    TaskPage::Trace trace;
    const AppModel& model = *m_model;
    const QDateTime now = model.clock().now();
    const QString userName = model.userName();
    // Only the meetings the summary can count, and of those only what
    // extraction reads: a whole meeting would carry its transcript.
    const QDateTime earliest = WeekSummary::earliest(now);
    std::vector<Meeting> meetings;
    for (const Meeting& stored : model.store().meetings())
        if (stored.startedAt >= earliest)
            meetings.push_back(TaskItems::sourceOf(stored).meeting());
    WeekSummary::Marks marks = WeekSummary::Marks::of(model.tasks(), userName);
    const bool english = AppLanguage::isEnglish();
    const quint64 generation = m_latest->fetch_add(1) + 1;
    trace.step("week card (main)");

    auto promise = std::make_shared<QPromise<Figures>>();
    // The continuation goes with this object; the worker reads only its copies.
    promise->future().then(this, [this, generation](const QFuture<Figures>& done) {
        if (done.resultCount() == 0 || generation != m_latest->load())
            return;
        m_figures = done.result();
        m_shown = generation;
        emit changed();
    });
    startInBackground([promise, meetings = std::move(meetings), marks = std::move(marks), userName, english, now,
                       latest = m_latest, generation] {
        promise->start();
        // A newer change already asked for other figures: these would be dropped.
        if (latest->load() == generation) {
            const WeekSummary summary =
                WeekSummary::make(meetings, marks, userName, english, now, LanguageServices::system());
            promise->addResult(figures(summary, userName));
        }
        promise->finish();
    });
}

} // namespace kavu
