#pragma once

#include "ui/AppModelHolder.h"
#include "ui/tasks/TaskEntries.h"
#include "ui/tasks/TaskListing.h"
#include "ui/tasks/TaskPage.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QAbstractItemModel>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

// The to-do list page of the library window: its view state (only mine,
// finished ones, project and series filters, open groups) and everything it
// draws, derived again once per published change of the model or a store.
// The main thread only copies what the page is derived from; the weeks,
// groups, tallies and lines are worked out on a worker and taken in one step
// when they arrive, and only the newest derivation's result is ever taken.
// The header's values are one map; the lines below it are a list model whose
// rows are made into values only when the view shows them.
// `kind` is the library's selection kind ("tasks", "seriesTasks",
// "projectTasks") and `key` the series or project key it carries; both are
// read once, when the page is built.
class TasksViewModel : public QObject, public AppModelHolder<TasksViewModel>, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QString kind MEMBER m_kind NOTIFY modelChanged)
    Q_PROPERTY(QString key MEMBER m_key NOTIFY modelChanged)
    Q_PROPERTY(bool onlyMine READ onlyMine WRITE setOnlyMine NOTIFY pageChanged)
    Q_PROPERTY(bool showClosed READ showClosed WRITE setShowClosed NOTIFY pageChanged)
    Q_PROPERTY(QString project READ projectValue WRITE setProjectValue NOTIFY pageChanged)
    Q_PROPERTY(QVariantMap header READ header NOTIFY pageChanged)
    Q_PROPERTY(QAbstractItemModel* entries READ entries CONSTANT)

public:
    explicit TasksViewModel(QObject* parent = nullptr);
    ~TasksViewModel() override;

    // Sets the initial view state for the selection and draws; the QML
    // engine calls it once the properties are in.
    void start(const QString& kind, const QString& key);
    void classBegin() override {}
    void componentComplete() override { start(m_kind, m_key); }

    bool onlyMine() const { return m_filter.onlyMine; }
    // The "Mías"/"Todas" choice: also stored for the general list's next start.
    void setOnlyMine(bool value);
    bool showClosed() const { return m_showClosed; }
    void setShowClosed(bool value);
    QString projectValue() const { return m_filter.project.value_or(QString()); }
    void setProjectValue(const QString& key);
    const std::optional<QString>& seriesKey() const { return m_filter.seriesKey; }
    const std::optional<QString>& fromProject() const { return m_fromProject; }
    const QSet<QString>& expanded() const { return m_expanded; }

    // The header's values, as the QML reads them.
    QVariantMap header() const { return m_header; }
    // The lines below the header: headings and rows of open weeks.
    QAbstractItemModel* entries() const { return m_entries; }
    const TaskEntries& entryList() const { return *m_entries; }
    // Everything drawn, the rows of every section and review week included.
    QVariantMap page() const;

    // The derived lists of the last derivation taken, for tests and the
    // benchmark. Copies: a derivation arriving replaces the members, which
    // would pull a list out from under a caller walking it.
    std::vector<ActionItem> items() const { return m_items; }
    TaskListing::Weeks weeks() const { return m_weeks; }
    std::vector<ActionItem> visibleThisWeek() const { return m_visible; }
    std::vector<TaskListing::Row> rows() const { return m_rows; }
    std::optional<MeetingSeries> series() const { return m_series; }
    int recomputeCount() const { return m_recomputes; }

    // Row actions, by the "index" the row carries.
    Q_INVOKABLE void toggle(int row);
    // "done", "dismissed" or "open" from the row's menu; "open" reopens only
    // the row's own to-do.
    Q_INVOKABLE void mark(int row, const QString& status);
    Q_INVOKABLE void toggleExpanded(int row);
    Q_INVOKABLE void markNotSame(int row);
    Q_INVOKABLE void deleteTask(int row);
    // Adds a typed to-do without a meeting; false leaves the text to the user.
    Q_INVOKABLE bool addTask(const QString& text);
    // The "Solo …" button: back to every meeting's to-dos.
    Q_INVOKABLE void clearSeries();
    // Opens or closes a review week, by the "key" its heading carries.
    Q_INVOKABLE void toggleWeek(const QString& key);

    // Derives everything again, reading the clock once: asks for a
    // derivation on the next turn of the event loop, so that the changes of
    // one turn make one. The page changes when its result arrives.
    void recompute();
    // A derivation is asked for or under way; the page may not show the
    // latest change yet.
    bool deriving() const;
    // Called on the worker before each derivation, with its generation:
    // lets a test hold one back.
    void setDerivationGate(std::function<void(quint64 generation)> gate) { m_gate = std::move(gate); }
    // The generation of the derivation the page shows.
    quint64 shownGeneration() const { return m_shown; }

signals:
    void modelChanged();
    void pageChanged();
    // A derivation's result was taken.
    void derived();
    void openMeeting(const QString& meetingID);
    void openSeries(const QString& seriesKey);
    void openProject(const QString& projectKey);

private:
    void connectModel(AppModel& model) override;
    void modelReplaced() override { emit modelChanged(); }

    const TaskListing::Row* rowAt(int row) const;
    void launch();
    TaskPage::Input snapshot();
    void take(TaskPage::Result result);
    // Shows a marking on the row at once, before the store's change is
    // derived again.
    void showStatus(int row, ActionStatus status);
    QVariantMap rowMap(const TaskListing::Row& row, int index) const;
    // The values of one row, made on first use after each recompute.
    QVariantMap rowValues(int row) const;
    QVariantList rowsOf(int first, int count) const;

    QString m_kind;
    QString m_key;
    TaskListing::Filter m_filter;
    std::optional<QString> m_fromProject;
    bool m_showClosed = false;
    QSet<QString> m_expanded;
    QSet<QString> m_openWeeks;

    std::optional<MeetingSeries> m_series;
    std::vector<ActionItem> m_items;
    TaskListing::Weeks m_weeks;
    std::vector<ActionItem> m_visible;
    std::vector<TaskListing::Row> m_rows;
    mutable std::vector<std::optional<QVariantMap>> m_rowValues;
    TaskPage::Slice m_earlier;
    TaskPage::Slice m_current;
    std::vector<TaskPage::WeekBlock> m_review;
    std::optional<MeetingSeries> m_nextSeries;
    QVariantMap m_header;
    TaskEntries* m_entries = nullptr;
    int m_recomputes = 0;
    bool m_scheduled = false;
    // The newest generation asked for, shared with the workers so that an
    // older one still running gives up.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_shown = 0;
    std::function<void(quint64)> m_gate;
};

} // namespace kavu
