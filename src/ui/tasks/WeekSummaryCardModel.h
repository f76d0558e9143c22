#pragma once

#include "ui/AppModelHolder.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace kavu {

struct WeekSummary;

// The to-do list's card about the current week: meetings held, the user's
// own to-dos done out of all, and what others owe the user. Worked out again
// once per published change of the model or a store, reading the clock once:
// the main thread copies the recent meetings' few fields the summary reads
// and the store's marks, and a worker makes the figures; only the newest
// result is taken.
class WeekSummaryCardModel : public QObject, public AppModelHolder<WeekSummaryCardModel> {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString meetings READ meetings NOTIFY changed)
    Q_PROPERTY(QString meetingsCaption READ meetingsCaption NOTIFY changed)
    Q_PROPERTY(QString mine READ mine NOTIFY changed)
    Q_PROPERTY(QString owed READ owed NOTIFY changed)
    Q_PROPERTY(bool nameHint READ nameHint NOTIFY changed)

public:
    // What the card draws; numbers are plain digits, never translated.
    struct Figures {
        bool shown = false;
        QString meetings;
        QString meetingsCaption;
        QString mine;
        QString owed;
        bool nameHint = false;
    };

    static Figures figures(const WeekSummary& summary, const QString& userName);

    explicit WeekSummaryCardModel(QObject* parent = nullptr);

    bool shown() const { return m_figures.shown; }
    QString meetings() const { return m_figures.meetings; }
    QString meetingsCaption() const { return m_figures.meetingsCaption; }
    QString mine() const { return m_figures.mine; }
    QString owed() const { return m_figures.owed; }
    bool nameHint() const { return m_figures.nameHint; }

    // Asks for the figures again on the next turn of the event loop; they
    // change when the worker's result arrives.
    void recompute();
    // Figures are asked for or under way.
    bool deriving() const { return m_scheduled || m_shown != m_latest->load(); }

signals:
    void changed();

private:
    void connectModel(AppModel& model) override;
    void modelReplaced() override { recompute(); }
    void launch();

    Figures m_figures;
    bool m_scheduled = false;
    // The newest generation asked for; an older result is dropped.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_shown = 0;
};

} // namespace kavu
