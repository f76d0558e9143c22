#pragma once

#include "model/MeetingBrief.h"
#include "records/CalendarEvent.h"
#include "ui/LatestDerivation.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

class AppModel;
class CloudCancellation;
class Pasteboard;

// The page before the next meeting of a series: what is owed each way, what
// has no owner, what to pick up, the user's notes and the language model's
// note on where things stand. The insight request belongs to the page: a
// new last meeting or the page going cancels it and a late one is dropped.
// The brief is built on a worker once per change of the stores (a long
// series takes long to merge) and everything drawn is derived from it once,
// when it arrives; until the first one arrives the page shows nothing.
class MeetingBriefViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QString seriesKey READ seriesKey WRITE setSeriesKey NOTIFY changed)
    Q_PROPERTY(bool canOpenSeries MEMBER m_canOpenSeries NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool deriving READ deriving NOTIFY changed)
    Q_PROPERTY(bool hasBrief READ hasBrief NOTIFY changed)
    Q_PROPERTY(QString backTitle READ backTitle NOTIFY changed)
    Q_PROPERTY(QString backKey READ backKey NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString insightContext READ insightContext NOTIFY changed)
    Q_PROPERTY(bool loadingInsight READ loadingInsight NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool showsPickUp READ showsPickUp NOTIFY changed)
    Q_PROPERTY(QStringList pickUpLines READ pickUpLines NOTIFY changed)
    Q_PROPERTY(QString notesLine READ notesLine NOTIFY changed)
    Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY changed)
    Q_PROPERTY(QString lastMeetingID READ lastMeetingID NOTIFY changed)

public:
    // What the language model says about a brief.
    struct Insight {
        struct Topic {
            QString topic;
            int sessions = 0;
        };
        std::optional<QString> context;
        QSet<QString> overdue; // ActionItem::id() values
        std::vector<Topic> repeating;
    };
    using InsightFetch = std::function<QCoro::Task<std::optional<Insight>>(MeetingBrief, std::shared_ptr<CloudCancellation>)>;
    using UpcomingEvent = std::function<std::optional<CalendarEvent>(const QString& seriesKey)>;

    explicit MeetingBriefViewModel(QObject* parent = nullptr);
    ~MeetingBriefViewModel() override;

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QString seriesKey() const { return m_seriesKey; }
    void setSeriesKey(const QString& key);

    // Outside parts. Without an insight fetch no insight is asked; without
    // an upcoming event the title and subtitle come from the meetings.
    void setInsightFetch(InsightFetch fetch);
    void setUpcomingEvent(UpcomingEvent upcoming);
    void setPasteboard(Pasteboard* pasteboard) { m_pasteboard = pasteboard; }
    // A fixed brief and insight shown instead of live data.
    void setSample(MeetingBrief brief, Insight insight);

    // The brief on screen: the sample's, else the last one built.
    std::optional<MeetingBrief> brief() const;
    std::optional<Insight> shownInsight() const;
    std::optional<CalendarEvent> event() const;

    // A brief was built (or the sample given) since the page was made.
    bool ready() const { return m_sample || m_built; }
    bool hasBrief() const { return m_shown.hasBrief; }
    QString backTitle() const { return m_canOpenSeries ? m_back.second : QString(); }
    QString backKey() const { return m_canOpenSeries ? m_back.first : QString(); }
    QString title() const { return m_shown.title; }
    QString subtitle() const { return m_shown.subtitle; }
    QString insightContext() const { return m_shown.insightContext; }
    bool loadingInsight() const { return m_loadingInsight; }
    // Each section: "title", "rows" (the first 8: "id", "text", "overdue",
    // "age") and "more" (the count line, or empty).
    QVariantList sections() const { return m_shown.sections; }
    bool showsPickUp() const { return m_shown.showsPickUp; }
    QStringList pickUpLines() const { return m_shown.pickUpLines; }
    QString notesLine() const { return m_shown.notesLine; }
    bool showsEmpty() const { return m_shown.showsEmpty; }
    QString lastMeetingID() const { return m_shown.lastMeetingID; }

    // A build was asked for and its brief has not arrived yet.
    bool deriving() const { return m_scheduled || m_derivation.running(); }
    // Builds started since the page was made.
    quint64 derivations() const { return m_derivation.started(); }

    // The age of a to-do open for `sessions` sessions; empty below 1.
    static QString age(int sessions);
    static QString title(const MeetingBrief& brief, const std::optional<CalendarEvent>& event);
    // The brief as plain text, lines joined by a line feed, none at the end.
    static QString plainText(const MeetingBrief& brief, const std::optional<Insight>& insight,
                             const std::optional<CalendarEvent>& event);

    // Marks the to-do with this id and its repeats in older meetings done.
    Q_INVOKABLE void markDone(const QString& itemID);
    Q_INVOKABLE void copy();
    Q_INVOKABLE void refresh();

signals:
    void changed();
    // A brief built on the worker was taken.
    void derived();

private:
    struct Built {
        std::optional<MeetingBrief> brief;
        std::pair<QString, QString> back; // the series' key and title, for the back link
    };
    // What is drawn, derived from the brief, the insight and the event.
    struct Shown {
        bool hasBrief = false;
        QString title;
        QString subtitle;
        QString insightContext;
        QVariantList sections;
        bool showsPickUp = false;
        QStringList pickUpLines;
        QString notesLine;
        bool showsEmpty = false;
        QString lastMeetingID;
    };
    void launch();
    void take(Built built);
    // Read in place: a long series' brief holds a thousand meetings.
    const MeetingBrief* shownBrief() const;
    // Derives what is drawn again and says so.
    void present();
    void requestInsight();
    void cancelInsight();
    QCoro::Task<> fetchInsight(quint64 run, MeetingBrief brief, std::shared_ptr<CloudCancellation> cancellation);

    QPointer<AppModel> m_model;
    QString m_seriesKey;
    bool m_canOpenSeries = false;
    static InsightFetch modelInsightFetch(AppModel* model);
    static UpcomingEvent modelUpcomingEvent(AppModel* model);

    InsightFetch m_fetch;
    bool m_fetchGiven = false;
    bool m_upcomingGiven = false;
    UpcomingEvent m_upcoming;
    Pasteboard* m_pasteboard = nullptr;
    std::optional<std::pair<MeetingBrief, Insight>> m_sample;
    std::optional<Insight> m_insight;
    bool m_loadingInsight = false;
    std::optional<QString> m_requestedFor; // lastMeetingID of the running or done request
    quint64 m_run = 0;
    std::shared_ptr<CloudCancellation> m_cancellation;

    bool m_scheduled = false;
    bool m_built = false;
    std::optional<MeetingBrief> m_brief;
    std::pair<QString, QString> m_back;
    Shown m_shown;
    LatestDerivation<Built> m_derivation;
};

} // namespace kavu
