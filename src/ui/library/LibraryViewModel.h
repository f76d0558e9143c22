#pragma once

#include "model/AppModel.h"
#include "records/Meeting.h"
#include "records/MeetingSeries.h"
#include "records/MeetingSeriesView.h"
#include "ui/LatestDerivation.h"
#include "ui/library/SidebarRows.h"

#include <QDateTime>
#include <QMimeDatabase>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <algorithm>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {


// The library window's state and rules: the one selection text and what it
// routes to, the sidebar's rows (fixed items, projects, series, the week list
// or the search results), the search, the audio import and the row menu.
// QML draws what it publishes and calls its methods; nothing else decides.
// Made per window, so its state lives as long as the window's content.
class LibraryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QString selection READ selectionValue WRITE setSelectionValue NOTIFY selectionChanged)
    Q_PROPERTY(QString renameRequest READ renameRequestValue WRITE setRenameRequestValue NOTIFY renameRequestChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchActive READ searchActive NOTIFY searchResultsChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QAbstractItemModel* rowModel READ rowModel CONSTANT)
    Q_PROPERTY(int openTaskCount READ openTaskCount NOTIFY rowsChanged)
    Q_PROPERTY(bool libraryEmpty READ libraryEmpty NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY rowsChanged)
    Q_PROPERTY(QString detailKind READ detailKind NOTIFY detailChanged)
    Q_PROPERTY(QString detailIdentity READ detailIdentity NOTIFY detailChanged)
    Q_PROPERTY(QString detailKey READ detailKey NOTIFY detailChanged)
    Q_PROPERTY(QVariant initialMoment READ initialMomentValue NOTIFY detailChanged)
    // The meeting whose page the window makes ahead, off screen, while it
    // idles; empty when none is to be made. The first meeting page a process
    // makes costs about twice a later one (types set up, fonts loaded), so
    // when the window opens elsewhere the first click on a meeting would pay
    // it; one page made and dropped beforehand takes that cost instead.
    Q_PROPERTY(QString meetingPageAhead READ meetingPageAhead NOTIFY meetingPageAheadChanged)

public:
    // What the rows show of a project or series section.
    static constexpr int kShownGroups = 5;
    static constexpr int kSearchLimit = 50;
    static constexpr int kSearchPauseMs = 250;

    // Model actions the menus call; filled from the model by setModel(),
    // replaceable by tests.
    struct Actions {
        std::function<void(const QString& id)> reprocess;
        std::function<void(const QString& id)> deleteMeeting;
        std::function<void(const QString& folder)> reveal;
        std::function<void()> startRecording;
        std::function<void()> stopRecording;
    };

    // What the detail column shows for the selection.
    struct Route {
        QString kind;     // tasks, askAll, brief, series, meeting, placeholder
        QString identity; // a new identity builds a new view
        QString key;      // series or project key, meeting id, or filter
        friend bool operator==(const Route&, const Route&) = default;
    };

    explicit LibraryViewModel(QObject* parent = nullptr);
    ~LibraryViewModel() override;

    void setModel(AppModel* model);
    AppModel* model() const { return m_model; }
    void setActions(Actions actions) { m_actions = std::move(actions); }
    // The search ranks away from the main thread; tests may rank inline.
    using Ranker = std::function<QStringList(const QString& query)>;
    void setRanker(Ranker ranker) { m_ranker = std::move(ranker); }

    // Selection.
    const std::optional<QString>& selection() const { return m_selection; }
    void setSelection(std::optional<QString> value);
    const std::optional<QString>& renameRequest() const { return m_renameRequest; }
    void setRenameRequest(std::optional<QString> value);
    struct OpenedAt {
        QString meetingID;
        double seconds = 0;
    };
    const std::optional<OpenedAt>& openedAt() const { return m_openedAt; }
    const std::optional<QDateTime>& listedSince() const { return m_listedSince; }

    // The selection's route, by the tests in their order.
    Route route() const;
    static Route route(const std::optional<QString>& selection, const std::function<bool(const QString&)>& groupExists,
                       const std::function<bool(const QString&)>& meetingExists);
    // The series or project a "series:" or "project:" text names.
    std::optional<MeetingSeries> group(const QString& selection) const;
    // Whether group(selection) would find one, without copying its meetings.
    bool groupExists(const QString& selection) const;

    // The appear steps, the pending show request and the pending import.
    Q_INVOKABLE void appear();
    // The page made ahead is ready (or failed): the window drops it, and no
    // other is made by this QML engine.
    Q_INVOKABLE void meetingPageMadeAhead();
    Q_INVOKABLE void showPendingRequest();
    Q_INVOKABLE void takePendingImport();

    // The callbacks the hosted views move the selection with.
    Q_INVOKABLE void openMeeting(const QString& id) { setSelection(id); }
    Q_INVOKABLE void openSeries(const QString& key) { setSelection(QStringLiteral("series:") + key); }
    Q_INVOKABLE void openProject(const QString& key) { setSelection(QStringLiteral("project:") + key); }
    Q_INVOKABLE void openBrief(const QString& key) { setSelection(QStringLiteral("brief:") + key); }
    Q_INVOKABLE void openTasks() { setSelection(QStringLiteral("pendientes")); }
    Q_INVOKABLE void openGroupTasks(const QString& groupID);
    Q_INVOKABLE void openCited(const QString& id, const QVariant& seconds);

    // Sidebar sections.
    Q_INVOKABLE void toggleSection(const QString& section);
    Q_INVOKABLE void toggleAllShown(const QString& section);
    Q_INVOKABLE void loadEarlierWeek();
    Q_INVOKABLE void showThisWeekOnly();
    // The groups the sidebar lists: the first few, or all, and the selected
    // one; pointers, not copies.
    template <typename Group>
    static std::vector<const Group*> shown(const std::vector<Group>& groups, bool all, const std::optional<QString>& selection)
    {
        std::vector<const Group*> result;
        const size_t head = all ? groups.size() : std::min(groups.size(), size_t(kShownGroups));
        for (size_t i = 0; i < head; ++i)
            result.push_back(&groups[i]);
        for (size_t i = head; i < groups.size(); ++i)
            if (selection && groups[i].id() == *selection) {
                result.push_back(&groups[i]);
                break;
            }
        return result;
    }
    // Counted with the rows, once per change.
    int openTaskCount() const { return m_openTaskCount; }
    // A change is waiting for the rows to be built again.
    bool refreshPending() const { return m_refresh.isActive() || m_countDerivation.running(); }
    // Times the rows were built.
    int rowBuilds() const { return m_rowBuilds; }

    // Search.
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    void search(const QString& text);
    bool searchActive() const { return m_searchResults.has_value(); }
    const std::optional<QStringList>& searchResults() const { return m_searchResults; }
    // The results shown come from the newest meetings only: the older ones
    // are still being made searchable (a first start).
    bool searchPartial() const { return m_searchPartial; }

    // Import.
    bool importing() const { return m_importing; }
    // Asks QML for the open panel (panelRequested).
    Q_INVOKABLE void chooseAudio();
    Q_INVOKABLE void importAudio(const QList<QUrl>& urls);
    // The drop's audio files in order; an empty list refuses the drop.
    Q_INVOKABLE QList<QUrl> acceptedDrop(const QList<QUrl>& urls) const;
    static bool isAudio(const QMimeType& type);
    Q_INVOKABLE QStringList panelNameFilters() const;
    // Where the import panel opens: the music folder when there is one,
    // else the home folder (never the program's working folder).
    Q_INVOKABLE QUrl panelFolder() const;
    // The loop itself, awaitable by tests.
    QCoro::Task<> runImport(QList<QUrl> urls);

    // Row menu of a meeting.
    Q_INVOKABLE QVariantMap rowMenu(const QString& id) const;
    Q_INVOKABLE void renameMeeting(const QString& id);
    Q_INVOKABLE void revealMeeting(const QString& id);
    Q_INVOKABLE void reprocessMeeting(const QString& id);
    Q_INVOKABLE void trashMeeting(const QString& id);
    QString meetingFolder(const QString& id) const;

    // Toolbar and overlay.
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void dismissError();

    // Sidebar rows, derived again on every change; see rows().
    QVariantList rows() const { return m_rows; }
    QAbstractItemModel* rowModel() { return &m_rowModel; }
    bool libraryEmpty() const;
    QString emptyDescription() const;

    // QML readers.
    QObject* modelObject() const;
    void setModelObject(QObject* object);
    QString selectionValue() const { return m_selection.value_or(QString()); }
    void setSelectionValue(const QString& value);
    QString renameRequestValue() const { return m_renameRequest.value_or(QString()); }
    void setRenameRequestValue(const QString& value);
    QString detailKind() const { return m_route.kind; }
    QString detailIdentity() const { return m_route.identity; }
    QString detailKey() const { return m_route.key; }
    QVariant initialMomentValue() const;
    QString meetingPageAhead() const { return m_meetingPageAhead; }

    // The rows of one meeting as QML draws them.
    QVariantMap meetingRow(const Meeting& meeting, bool isToday, const QDateTime& now) const;
    // Recomputes rows and route now (normally on the next event loop turn).
    void refresh();

signals:
    void modelChanged();
    void selectionChanged();
    void renameRequestChanged();
    void searchTextChanged();
    void searchResultsChanged();
    void importingChanged();
    void rowsChanged();
    void detailChanged();
    void meetingPageAheadChanged();
    // QML opens the file dialog.
    void panelRequested();
    // A ranking started, and a search finished and was kept (with every
    // meeting searched); for tests and the benchmark.
    void searchStarted();
    void searchFinished();

private:
    void scheduleRefresh();
    void meetingsChanged();
    void buildRows();
    // The rows from the parts the last build left: what a selection change
    // redraws, without walking the meetings again. Publishes only a change
    // unless `always`.
    void assembleRows(bool always);
    void updateRoute();
    void updateMeetingPageAhead();
    void runSearch(const QString& query, quint64 generation);
    // Hands the search index the documents of the stored meetings when they
    // changed since it last had them.
    void updateSearchIndex();
    void searchIndexStale();
    QDateTime now() const;
    QString firstMeetingID() const;
    bool sectionExpanded(const QString& section) const;

    QPointer<AppModel> m_model;
    Actions m_actions;
    Ranker m_ranker;
    std::optional<QString> m_selection;
    std::optional<QString> m_renameRequest;
    std::optional<OpenedAt> m_openedAt;
    std::optional<QDateTime> m_listedSince;
    bool m_importing = false;
    bool m_allProjectsShown = false;
    bool m_allSeriesShown = false;
    QString m_searchText;
    std::optional<QStringList> m_searchResults;
    bool m_searchPartial = false;
    quint64 m_searchGeneration = 0;
    QTimer m_searchPause;
    QString m_pendingQuery;
    QTimer m_searchIndexUpdate;
    std::vector<Meeting> m_lastMeetings;
    std::optional<QString> m_lastFirstID;
    QVariantList m_rows;
    // The parts of the rows a build leaves: only which groups are listed
    // depends on the selection.
    struct GroupRow {
        QString value;
        QVariantMap row;
        QString id() const { return value; }
    };
    struct GroupSection {
        QVariantMap header;
        bool expanded = false;
        bool all = false;
        std::vector<GroupRow> groups;
        std::optional<QVariantMap> more;
    };
    QVariantList m_headRows;
    std::vector<GroupSection> m_groupSections;
    QVariantList m_tailRows;
    int m_openTaskCount = 0;
    int m_rowBuilds = 0;
    // Counts the open to-dos on a worker; the count's row follows.
    void countOpenTasks();
    void showOpenTaskCount(int count);
    LatestDerivation<int> m_countDerivation;
    SidebarRows m_rowModel;
    Route m_route;
    // A page is made ahead only a while after the window appeared: begun at
    // once, its first slice fell in the turn that also drew the first frame
    // and took the start's own work, the longest turn of a start.
    bool m_pageAheadDue = false;
    QTimer m_pageAheadDelay;
    QString m_meetingPageAhead;
    int m_aheadWaits = 0;
    QTimer m_refresh;
    QTimer m_tick;
};

} // namespace kavu
