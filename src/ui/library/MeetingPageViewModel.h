#pragma once

#include "foundation/Clock.h"
#include "model/AppModel.h"
#include "records/Meeting.h"
#include "records/MeetingTemplate.h"
#include "ui/library/MarkdownView.h"
#include "ui/library/MeetingHeaderRules.h"
#include "ui/library/MeetingPageRules.h"
#include "ui/library/MeetingTranscriptRows.h"
#include "ui/library/SpeakerChips.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QColor>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {


class Pasteboard;

// Every rule of one meeting's page: its view-state, the transcript tab's
// states, jumps to a moment, the rename request, the toolbar and actions
// menu, and find. The page's QML only draws it. The view-state lives as long
// as this object, and the page makes one per meeting it shows, so a jump's
// timers die with the page. What the stores decide is derived once per
// change and kept: QML reads the properties many times a frame.
class MeetingPageViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

    // Given by the page.
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QString meetingID READ meetingID WRITE setMeetingID NOTIFY meetingIDChanged)
    Q_PROPERTY(QString renameRequest READ renameRequest WRITE setRenameRequest NOTIFY renameRequestChanged)
    Q_PROPERTY(QVariant initialMoment READ initialMomentValue WRITE setInitialMomentValue NOTIFY initialMomentChanged)

    // The meeting as the store holds it now.
    Q_PROPERTY(bool hasMeeting READ hasMeeting NOTIFY meetingChanged)
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY meetingChanged)
    Q_PROPERTY(QString summary READ summaryText NOTIFY meetingChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY meetingChanged)
    Q_PROPERTY(QString transcriptState READ transcriptStateName NOTIFY meetingChanged)
    Q_PROPERTY(QObject* transcriptRows READ transcriptRowsObject CONSTANT)
    Q_PROPERTY(QObject* summaryView READ summaryViewObject NOTIFY modelChanged)

    // View-state.
    Q_PROPERTY(QString tab READ tabValue WRITE setTabValue NOTIFY tabChanged)
    Q_PROPERTY(QVariant jumpTarget READ jumpTargetValue NOTIFY jumpTargetChanged)
    Q_PROPERTY(int highlightedLine READ highlightedLineValue NOTIFY highlightedLineChanged)
    Q_PROPERTY(bool showFollowUp READ showFollowUp WRITE setShowFollowUp NOTIFY showFollowUpChanged)
    Q_PROPERTY(bool isEditingTitle READ isEditingTitle WRITE setEditingTitle NOTIFY titleEditingChanged)
    Q_PROPERTY(QString titleDraft READ titleDraft WRITE setTitleDraft NOTIFY titleEditingChanged)
    Q_PROPERTY(bool showFind READ showFind NOTIFY findChanged)
    Q_PROPERTY(QString findQuery READ findQuery WRITE setFindQuery NOTIFY findChanged)
    Q_PROPERTY(int findNumber READ findNumber NOTIFY findChanged)

    // Find.
    Q_PROPERTY(QStringList findMatches READ findMatches NOTIFY findChanged)
    Q_PROPERTY(QString findTarget READ findTargetValue NOTIFY findChanged)
    Q_PROPERTY(QString findHighlight READ findHighlight NOTIFY findChanged)
    Q_PROPERTY(QString findCounter READ findCounter NOTIFY findChanged)
    Q_PROPERTY(bool canStepFind READ canStepFind NOTIFY findChanged)

    // Toolbar and actions menu.
    Q_PROPERTY(bool canFollowUp READ canFollowUp NOTIFY meetingChanged)
    Q_PROPERTY(bool canCopySummary READ canCopySummary NOTIFY meetingChanged)
    Q_PROPERTY(bool canCopyTranscript READ canCopyTranscript NOTIFY meetingChanged)
    Q_PROPERTY(bool canResummarize READ canResummarize NOTIFY meetingChanged)
    Q_PROPERTY(bool canReprocess READ canReprocess NOTIFY meetingChanged)
    Q_PROPERTY(QString reprocessTooltip READ reprocessTooltip NOTIFY meetingChanged)
    Q_PROPERTY(QStringList sectionTitles READ sectionTitles NOTIFY meetingChanged)
    Q_PROPERTY(QString templateMenuTitle READ templateMenuTitle NOTIFY meetingChanged)
    Q_PROPERTY(QVariantList templateItems READ templateItems NOTIFY meetingChanged)

    // Header: the details line, the status area, the participants row.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY meetingChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY meetingChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY meetingChanged)
    Q_PROPERTY(QString seriesKey READ seriesKeyValue NOTIFY meetingChanged)
    Q_PROPERTY(QString seriesLinkTitle READ seriesLinkTitle NOTIFY meetingChanged)
    Q_PROPERTY(QString costText READ costText NOTIFY headerChanged)
    Q_PROPERTY(QString costTooltip READ costTooltip NOTIFY meetingChanged)
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY headerChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY headerChanged)
    Q_PROPERTY(QString statusActionTitle READ statusActionTitle NOTIFY headerChanged)
    Q_PROPERTY(QString statusTooltip READ statusTooltip NOTIFY headerChanged)
    // How long the step under way has run ("1:12"), and its progress (0…1)
    // when it is measured; empty and null outside a step.
    Q_PROPERTY(QString statusElapsed READ statusElapsed NOTIFY statusTimeChanged)
    Q_PROPERTY(QVariant statusProgress READ statusProgress NOTIFY statusTimeChanged)
    Q_PROPERTY(QVariantMap participants READ participants NOTIFY headerChanged)
    Q_PROPERTY(bool hasCalendarEvent READ hasCalendarEvent NOTIFY meetingChanged)
    Q_PROPERTY(bool showsEventRow READ showsEventRow NOTIFY headerChanged)
    Q_PROPERTY(bool showsReassignedNotice READ showsReassignedNotice NOTIFY meetingChanged)

public:
    enum class Tab { summary, transcript };
    enum class TranscriptState { live, rows, empty };

    // The model's actions the page calls; an empty member does nothing.
    struct Actions {
        std::function<void(const QString& meetingID)> resummarize;
        std::function<void(const QString& meetingID)> reprocess;
        std::function<void(MeetingTemplate kind, const QString& meetingID)> setTemplate;
        std::function<void(const QString& meetingID, const QString& title)> setTitle;
        std::function<void(const QString& folderPath)> reveal;
        // A to-confirm item of the minutes accepted or dropped.
        MarkdownView::ResolveTentative resolveTentative;
    };

    // The actions a page made from QML gets for its model: modelActions,
    // unless a test puts its own in place.
    static std::function<Actions(AppModel&)> defaultActions;
    // The model's own actions, and the folder shown through FolderReveal.
    static Actions modelActions(AppModel& model);

    // Makes the type known to QML as MeetingPageViewModel in "Kavu.Library";
    // once per process, before MeetingDetailView.qml is loaded.
    static void registerQmlType();

    static const std::vector<Tab>& allTabs();
    static QString rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(const QString& raw);

    // The segment a jump to `seconds` marks: the first starting in
    // [t, t + 1), else the first ending at or after t, else the last.
    static std::optional<int> jumpLine(const std::vector<TranscriptSegment>& transcript, double seconds);
    // Spaces and tabs trimmed from both ends; line breaks stay.
    static QString trimmedQuery(const QString& query);
    // The element identifiers of what the query finds on `tab`.
    static QStringList findMatches(const Meeting& meeting, Tab tab, bool showFind, const QString& query, bool live);
    static QString transcriptLineID(int index);

    // From QML: the model and meeting come as properties.
    explicit MeetingPageViewModel(QObject* parent = nullptr);
    // From C++ and tests.
    MeetingPageViewModel(AppModel& model, const QString& meetingID, Actions actions, const Clock& clock,
                         Pasteboard* pasteboard = nullptr, QObject* parent = nullptr);
    ~MeetingPageViewModel() override;

    void classBegin() override {}
    void componentComplete() override;

    // The page comes on screen: the rename request, then the initial moment.
    Q_INVOKABLE void appear();

    AppModel* model() const { return m_model; }
    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setActions(Actions actions);
    QString meetingID() const { return m_meetingID; }
    void setMeetingID(const QString& id);
    QString renameRequest() const { return m_renameRequest; }
    void setRenameRequest(const QString& request);
    std::optional<double> initialMoment() const { return m_initialMoment; }
    void setInitialMoment(std::optional<double> seconds);
    QVariant initialMomentValue() const;
    void setInitialMomentValue(const QVariant& value);

    const std::optional<Meeting>& meeting() const { return m_meeting; }
    bool hasMeeting() const { return m_meeting.has_value(); }
    QString shownTitle() const;
    QString summaryText() const;
    bool isLive() const;
    TranscriptState transcriptState() const;
    QString transcriptStateName() const;
    MeetingTranscriptRows& transcriptRows() { return m_rows; }
    QObject* transcriptRowsObject() { return &m_rows; }
    MarkdownView& summaryView() { return *m_summaryView; }
    QObject* summaryViewObject() { return m_summaryView.get(); }

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    QString tabValue() const { return rawValue(m_tab); }
    void setTabValue(const QString& raw);
    std::optional<double> jumpTarget() const { return m_jumpTarget; }
    QVariant jumpTargetValue() const;
    // A request to show a moment of the transcript (the summary's links).
    Q_INVOKABLE void showMoment(double seconds);
    void setJumpTarget(std::optional<double> seconds);
    std::optional<int> highlightedLine() const { return m_highlightedLine; }
    int highlightedLineValue() const { return m_highlightedLine.value_or(-1); }
    bool showFollowUp() const { return m_showFollowUp; }
    void setShowFollowUp(bool show);
    bool isEditingTitle() const { return m_isEditingTitle; }
    void setEditingTitle(bool editing);
    QString titleDraft() const { return m_titleDraft; }
    void setTitleDraft(const QString& draft);
    bool showFind() const { return m_showFind; }
    QString findQuery() const { return m_findQuery; }
    void setFindQuery(const QString& query);
    int findNumber() const { return m_findNumber; }

    // Row `index` of the transcript is marked: by a running jump, or as the
    // current find match on the transcript tab.
    Q_INVOKABLE bool isMarked(int index) const;

    // The library asked to rename this meeting: the request is consumed and
    // title editing starts. A request for another meeting stays.
    void handleRenameRequest();
    Q_INVOKABLE void beginEditingTitle();
    // Return in the title field: the draft becomes the user's title.
    Q_INVOKABLE void commitTitle();
    Q_INVOKABLE void cancelTitle();

    QStringList findMatches() const { return m_findMatches; }
    std::optional<QString> findTarget() const;
    QString findTargetValue() const { return findTarget().value_or(QString()); }
    // What the renderers paint: the query while the bar is open.
    QString findHighlight() const { return m_showFind ? m_findQuery : QString(); }
    // "2 de 7", "Sin resultados", or empty for a blank query.
    QString findCounter() const;
    bool canStepFind() const { return m_findMatches.size() >= 2; }
    // The find button and Ctrl+F: opens the bar, or only refocuses it.
    Q_INVOKABLE void openFind();
    Q_INVOKABLE void findNext();
    Q_INVOKABLE void findPrevious();
    Q_INVOKABLE void closeFind();

    bool canFollowUp() const;
    bool canCopySummary() const;
    bool canCopyTranscript() const;
    bool canResummarize() const;
    bool canReprocess() const;
    QString reprocessTooltip() const;
    // The titled sections of the minutes, in order.
    QStringList sectionTitles() const { return m_sectionTitles; }
    std::optional<MeetingTemplate> currentTemplate() const;
    QString templateMenuTitle() const { return m_templateMenuTitle; }
    // {raw, name, checked} for each type in menu order.
    QVariantList templateItems() const { return m_templateItems; }
    // Times the page derived its state from the stores.
    quint64 derivations() const { return m_derivations; }

    Q_INVOKABLE void copySummary();
    // `index` into sectionTitles().
    Q_INVOKABLE void copySection(int index);
    Q_INVOKABLE void copyTranscript();
    Q_INVOKABLE void chooseTemplate(const QString& raw);
    Q_INVOKABLE void resummarize();
    Q_INVOKABLE void reprocess();
    Q_INVOKABLE void revealFolder();
    Q_INVOKABLE void openFollowUp() { setShowFollowUp(true); }

    // Header (MeetingPageHeader.cpp).
    bool isBusy() const;
    QString appName() const;
    QString durationText() const;
    std::optional<QString> seriesKey() const { return m_seriesKey; }
    QString seriesKeyValue() const { return m_seriesKey.value_or(QString()); }
    QString seriesLinkTitle() const { return m_seriesLinkTitle; }
    QString costText() const { return m_costText; }
    QString costTooltip() const;
    const MeetingHeaderRules::Status& status() const { return m_status; }
    QString statusKind() const;
    QString statusMessage() const { return status().text; }
    QString statusActionTitle() const { return status().actionTitle; }
    QString statusTooltip() const { return status().tooltip; }
    QString statusElapsed() const { return m_statusElapsed; }
    QVariant statusProgress() const { return m_statusProgress; }
    // The screen calls this each second while the step is on screen.
    Q_INVOKABLE void tickStatus() { refreshStatusTime(); }
    // The repair button of the status area.
    Q_INVOKABLE void runStatusAction();
    bool hasCalendarEvent() const { return m_meeting && m_meeting->calendarEvent.has_value(); }
    // The calendar is on and usable, or the meeting already has an event.
    bool showsEventRow() const { return m_showsEventRow; }
    bool showsReassignedNotice() const { return m_meeting && MeetingPageRules::showsReassignedNotice(*m_meeting); }
    // The colour of a speaker by its raw key; a key that names no speaker takes `accent`.
    Q_INVOKABLE QColor speakerColor(const QString& rawSpeaker, const QColor& accent, bool dark = false) const;

    // Participants.
    SpeakerChips::Row participantsRow() const;
    QVariantMap participants() const { return m_participants; }
    Q_INVOKABLE void renameSpeaker(const QString& rawSpeaker, const QString& name);
    Q_INVOKABLE void mergeSpeaker(const QString& rawSpeaker, const QString& rawTarget);
    Q_INVOKABLE void rejectVoiceMatch(const QString& rawSpeaker);
    // "Sí" of the suggestion beside a chip.
    Q_INVOKABLE void confirmSuggestion(const QString& rawSpeaker);
    // "No" of a name heard in the conversation: the suggestion is dropped.
    Q_INVOKABLE void dismissNameSuggestion(const QString& rawSpeaker);

    // Transcript line menu: {raw, label} for everyone but the line's speaker.
    Q_INVOKABLE QVariantList reassignMenu(int index) const;
    Q_INVOKABLE void reassignLine(int index, const QString& rawSpeaker);
    // "Otra persona": a new person one above the highest.
    Q_INVOKABLE void reassignToNewPerson(int index);
    Q_INVOKABLE void closeFollowUp() { setShowFollowUp(false); }

    // Runs the jump steps whose time has come by the clock; a timer calls it,
    // tests call it after stepping the clock.
    void runDueJumpSteps();
    bool hasPendingJumpSteps() const { return !m_jumpSteps.empty(); }

signals:
    void modelChanged();
    void meetingIDChanged();
    void renameRequestChanged();
    void initialMomentChanged();
    void meetingChanged();
    void tabChanged();
    void jumpTargetChanged();
    void highlightedLineChanged();
    void showFollowUpChanged();
    void titleEditingChanged();
    void findChanged();
    // Something the header shows beyond the meeting changed (settings).
    void headerChanged();
    void statusTimeChanged();
    // The library's request was taken: it sets its own request to none.
    void renameRequestConsumed();
    // Centre the element with this identifier ("line-" or the summary's).
    void scrollRequested(const QString& elementID);
    // Give the find field the keyboard focus.
    void findFocusRequested();

private:
    struct JumpStep {
        QDateTime due;
        int line = 0;
        bool scrolled = false;
    };

    void connectModel();
    void reload();
    void refreshFind();
    void refreshRows();
    // The status area, worked out again after a change of the meeting or the model.
    void refreshStatus();
    void refreshStatusTime();
    // The series link, worked out from every meeting of the store.
    bool refreshSeriesLink();
    // The header's rows beyond the meeting (costs, participants, calendar).
    void refreshHeader();
    void startJump(double seconds);
    void armJumpTimer();
    Pasteboard* pasteboard() const;

    QPointer<AppModel> m_model;
    Actions m_actions;
    bool m_actionsGiven = false;
    const Clock* m_clock;
    Pasteboard* m_pasteboard = nullptr;
    bool m_appeared = false;

    QString m_meetingID;
    QString m_renameRequest;
    std::optional<double> m_initialMoment;
    std::optional<Meeting> m_meeting;
    bool m_live = false;
    MeetingHeaderRules::Status m_status;
    QDateTime m_stepSince;
    QString m_statusElapsed;
    QVariant m_statusProgress;
    bool m_hasAudio = false;
    QStringList m_sectionTitles;
    QString m_templateMenuTitle;
    QVariantList m_templateItems;
    std::optional<QString> m_seriesKey;
    QString m_seriesLinkTitle;
    QString m_costText;
    QVariantMap m_participants;
    bool m_showsEventRow = false;
    quint64 m_derivations = 0;

    Tab m_tab = Tab::summary;
    std::optional<double> m_jumpTarget;
    std::optional<int> m_highlightedLine;
    bool m_showFollowUp = false;
    bool m_isEditingTitle = false;
    QString m_titleDraft;
    bool m_showFind = false;
    QString m_findQuery;
    int m_findNumber = 0;
    QStringList m_findMatches;
    std::optional<QString> m_lastFindTarget;

    std::vector<JumpStep> m_jumpSteps;
    QTimer m_jumpTimer;
    MeetingTranscriptRows m_rows;
    std::unique_ptr<MarkdownView> m_summaryView;
};

} // namespace kavu
