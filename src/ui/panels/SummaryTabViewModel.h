#pragma once

#include "records/ActionItem.h"
#include "records/SummaryFeedback.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kavu {

class AddedTasksSection;
class AppModel;
class MarkdownView;
class MeetingTipsViewModel;
class NotesSection;
class SummaryFeedbackView;
struct Meeting;

// The summary tab of the meeting page: which of its three states shows (the
// minutes with rating, guide and notice; the live preview; the empty
// state), their texts and buttons, and the view models of the views it
// holds, all for one meeting of the application model, derived once on every
// published change and kept until the next. The user's to-dos and notes
// stand under every state.
class SummaryTabViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY inputChanged)
    Q_PROPERTY(QString meetingID READ meetingID WRITE setMeetingID NOTIFY inputChanged)
    // The page's find bar: the query paints the minutes only while the bar is open.
    Q_PROPERTY(bool showFind READ showFind WRITE setShowFind NOTIFY inputChanged)
    Q_PROPERTY(QString findQuery READ findQuery WRITE setFindQuery NOTIFY inputChanged)
    Q_PROPERTY(QString currentID READ currentID WRITE setCurrentID NOTIFY inputChanged)
    Q_PROPERTY(bool canOpenTasks READ canOpenTasks WRITE setCanOpenTasks NOTIFY inputChanged)

    Q_PROPERTY(QString state READ stateName NOTIFY changed)
    Q_PROPERTY(bool showsReassignedNotice READ showsReassignedNotice NOTIFY changed)
    Q_PROPERTY(QString liveIntro READ liveIntro NOTIFY changed)
    Q_PROPERTY(QString allLiveButton READ allLiveButton NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY changed)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY changed)
    Q_PROPERTY(QString writeButton READ writeButton NOTIFY changed)

    Q_PROPERTY(QObject* markdown READ markdownObject NOTIFY childViewsChanged)
    Q_PROPERTY(QObject* feedback READ feedbackObject NOTIFY childViewsChanged)
    Q_PROPERTY(QObject* tips READ tipsObject CONSTANT)
    Q_PROPERTY(QObject* addedTasks READ addedTasksObject NOTIFY childViewsChanged)
    Q_PROPERTY(QObject* notes READ notesObject NOTIFY childViewsChanged)

public:
    enum class State { minutes, live, empty };

    // The application model's actions the tab and its child views call.
    struct Actions {
        std::function<void(const QString& meetingID)> resummarize;
        std::function<void(const QString& line, const QString& meetingID, bool accept)> resolveTentative;
        std::function<bool(const QString& typed, const QString& meetingID)> addTask;
        std::function<void(const ActionItem& item)> deleteAddedTask;
        std::function<void(const QString& text, const QString& meetingID)> setNotes;
        std::function<void(const SummaryFeedback& feedback, const QString& meetingID)> saveFeedback;
    };
    // Used by every view model that was given no actions of its own: the
    // model's own, unless a test puts others in place.
    static std::function<Actions(AppModel&)> defaultActions;
    static Actions modelActions(AppModel& model);

    explicit SummaryTabViewModel(QObject* parent = nullptr);
    ~SummaryTabViewModel() override;

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QString meetingID() const { return m_meetingID; }
    void setMeetingID(const QString& meetingID);
    bool showFind() const { return m_showFind; }
    void setShowFind(bool show);
    QString findQuery() const { return m_findQuery; }
    void setFindQuery(const QString& query);
    QString currentID() const { return m_currentID; }
    void setCurrentID(const QString& id);
    bool canOpenTasks() const { return m_canOpenTasks; }
    void setCanOpenTasks(bool can);
    // Takes effect for the child views made from now on; call before the model.
    void setActions(Actions actions);

    // The meeting is recording and is the model's current recording.
    bool isLive() const { return m_live; }
    State state() const { return m_state; }
    QString stateName() const;
    bool showsReassignedNotice() const { return m_showsReassignedNotice; }
    // Leads into the live lines; empty while there are none, where the live
    // view says instead why nothing shows yet.
    QString liveIntro() const { return m_liveIntro; }
    // "Ver toda la transcripción en vivo" when the preview leaves lines out.
    QString allLiveButton() const { return m_allLiveButton; }
    QString emptyTitle() const { return m_emptyTitle; }
    // The empty state's picture: a page for no minutes, an hourglass while
    // they may still come.
    QString emptySymbol() const { return m_emptySymbol; }
    QString emptyDescription() const { return m_emptyDescription; }
    // "Escribir el resumen" when a done meeting with lines lacks minutes.
    QString writeButton() const { return m_writeButton; }
    // Times the tab's state was derived.
    quint64 derivations() const { return m_derivations; }

    MarkdownView* markdown() const { return m_markdown; }
    SummaryFeedbackView* feedback() const { return m_feedback; }
    MeetingTipsViewModel* tips() const { return m_tips; }
    AddedTasksSection* addedTasks() const { return m_addedTasks; }
    NotesSection* notes() const { return m_notes; }

    // "Escribir el resumen" and "Actualizar el resumen".
    Q_INVOKABLE void writeSummary();
    Q_INVOKABLE void updateSummary();
    // "Ver toda la transcripción en vivo".
    Q_INVOKABLE void showAllLive();

signals:
    void inputChanged();
    void changed();
    void childViewsChanged();
    // The page sets its jump target to this second.
    void momentRequested(double seconds);
    // The page selects its transcript tab.
    void transcriptRequested();
    void openTasksRequested();

private:
    // The stored meeting, read in place; null when the store has none.
    const Meeting* meeting() const;
    Actions actions() const;
    void rebuildChildViews();
    void refresh();
    QObject* markdownObject() const;
    QObject* feedbackObject() const;
    QObject* tipsObject() const;
    QObject* addedTasksObject() const;
    QObject* notesObject() const;

    QPointer<AppModel> m_model;
    QString m_meetingID;
    bool m_showFind = false;
    QString m_findQuery;
    QString m_currentID;
    bool m_canOpenTasks = false;
    std::optional<Actions> m_actions;

    MarkdownView* m_markdown = nullptr;
    SummaryFeedbackView* m_feedback = nullptr;
    MeetingTipsViewModel* m_tips = nullptr;
    AddedTasksSection* m_addedTasks = nullptr;
    NotesSection* m_notes = nullptr;

    bool m_live = false;
    State m_state = State::empty;
    bool m_showsReassignedNotice = false;
    QString m_liveIntro;
    QString m_allLiveButton;
    QString m_emptyTitle;
    QString m_emptySymbol;
    QString m_emptyDescription;
    QString m_writeButton;
    quint64 m_derivations = 0;
};

} // namespace kavu
