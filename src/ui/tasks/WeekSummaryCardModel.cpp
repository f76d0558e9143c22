#include "ui/tasks/WeekSummaryCardModel.h"

#include "foundation/AppLanguage.h"
#include "insights/WeekSummary.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "ui/tasks/TaskPage.h"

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
    TaskPage::Trace trace;
    if (!m_model) {
        m_figures = {};
    } else {
        const AppModel& model = *m_model;
        const WeekSummary summary =
            WeekSummary::make(model.store().meetings(), model.tasks(), model.userName(), model.clock().now());
        m_figures = figures(summary, model.userName());
    }
    emit changed();
    trace.step("week card (main)");
}

} // namespace kavu
