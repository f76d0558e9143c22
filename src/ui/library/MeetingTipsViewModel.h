#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace kavu {

class AppModel;
struct Meeting;

// The four one-time cards of the meeting page: the voice tip, the
// continuation and series suggestions of the header, and the summary guide
// of the summary tab. Each is recomputed from the meeting and the settings
// on every read; answering changes the data it reads, so the card goes.
class MeetingTipsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY inputChanged)
    Q_PROPERTY(QString meetingID READ meetingID WRITE setMeetingID NOTIFY inputChanged)
    // Whether the page can open the to-do list ("Ver Pendientes").
    Q_PROPERTY(bool canOpenTasks READ canOpenTasks WRITE setCanOpenTasks NOTIFY inputChanged)
    // Each card as {icon, text, primary, dismissTitle}; empty when it is not shown.
    Q_PROPERTY(QVariantMap voiceTip READ voiceTipForDrawing NOTIFY changed)
    Q_PROPERTY(QVariantMap continuationSuggestion READ continuationForDrawing NOTIFY changed)
    Q_PROPERTY(QVariantMap seriesSuggestion READ seriesForDrawing NOTIFY changed)
    Q_PROPERTY(QVariantMap summaryGuide READ summaryGuideForDrawing NOTIFY changed)

public:
    struct Card {
        QString icon;
        QString text;
        QString primary; // empty: no main button
        QString dismissTitle;
    };

    // The application model's actions the answers call.
    struct Actions {
        std::function<void(const QString& meetingID)> acceptContinuation;
        std::function<void(const QString& title, const QString& meetingID)> setTitle;
    };
    // Used by every view model that was given no actions of its own: the
    // model's own, unless a test puts others in place.
    static std::function<Actions(AppModel&)> defaultActions;
    static Actions modelActions(AppModel& model);

    static constexpr const char* voiceTipKey = "voiceTipDismissed";
    static constexpr const char* summaryGuideKey = "summaryGuideSeen";

    explicit MeetingTipsViewModel(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QString meetingID() const { return m_meetingID; }
    void setMeetingID(const QString& meetingID);
    bool canOpenTasks() const { return m_canOpenTasks; }
    void setCanOpenTasks(bool can);
    void setActions(Actions actions);

    // The cards, worked out once per change: QML reads them many times a
    // frame, and the guide counts the summarised meetings of the library.
    std::optional<Card> voiceTip() const { return m_voiceTip; }
    std::optional<Card> continuationSuggestion() const { return m_continuation; }
    std::optional<Card> seriesSuggestion() const { return m_series; }
    std::optional<Card> summaryGuide() const { return m_summaryGuide; }
    // Times the cards were derived.
    quint64 derivations() const { return m_derivations; }

    // The gap text of the continuation question: "justo antes" under a
    // minute (or an overlap), else whole minutes truncated.
    static QString gapText(const Meeting& earlier, const Meeting& meeting);

    Q_INVOKABLE void acceptVoiceTip();
    Q_INVOKABLE void dismissVoiceTip();
    Q_INVOKABLE void acceptContinuation();
    Q_INVOKABLE void dismissContinuation();
    Q_INVOKABLE void acceptSeries();
    Q_INVOKABLE void dismissSeries();
    // "Ver Pendientes": marks the guide seen, then asks the page to open the list.
    Q_INVOKABLE void acceptSummaryGuide();
    Q_INVOKABLE void dismissSummaryGuide();

signals:
    void inputChanged();
    void changed();
    void openTasksRequested();

private:
    std::optional<Meeting> meeting() const;
    void derive();
    std::optional<Card> deriveVoiceTip(const Meeting* meeting) const;
    std::optional<Card> deriveContinuation(const Meeting* meeting) const;
    std::optional<Card> deriveSeries(const Meeting* meeting) const;
    std::optional<Card> deriveSummaryGuide(const Meeting* meeting) const;
    bool keySet(const char* key) const;
    void markSeen(const char* key);
    QVariantMap voiceTipForDrawing() const { return forDrawing(voiceTip()); }
    QVariantMap continuationForDrawing() const { return forDrawing(continuationSuggestion()); }
    QVariantMap seriesForDrawing() const { return forDrawing(seriesSuggestion()); }
    QVariantMap summaryGuideForDrawing() const { return forDrawing(summaryGuide()); }
    static QVariantMap forDrawing(const std::optional<Card>& card);

    QPointer<AppModel> m_model;
    QString m_meetingID;
    bool m_canOpenTasks = false;
    std::optional<Actions> m_actions;
    std::optional<Card> m_voiceTip;
    std::optional<Card> m_continuation;
    std::optional<Card> m_series;
    std::optional<Card> m_summaryGuide;
    quint64 m_derivations = 0;
};

} // namespace kavu
