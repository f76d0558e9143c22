#pragma once

#include "insights/MeetingSearchIndex.h"
#include "records/ActionItem.h"
#include "records/Meeting.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {

// Keeps the term index of the searchable meetings up to date on the thread
// pool and ranks library queries over it there. Updates run one at a time;
// those handed in while another runs wait, merged into one. A
// query asked during an update is answered once the index is current, so a
// result never comes from documents older than those last handed in. While
// the index is first made from nothing (a first start: seconds for a large
// library) or read back from an earlier run, a ranking is also answered
// early from the newest meetings made or read by then.
class MeetingSearchIndexer : public QObject {
    Q_OBJECT

public:
    explicit MeetingSearchIndexer(QObject* parent = nullptr);

    // A meeting whose document may have to be made again, on the thread
    // pool as part of the update, with minutes made there from the to-dos'
    // states handed in: always with `remake` (the meeting changed), else
    // only where those minutes differ from the ones indexed (the states changed).
    // It keeps only the fields the document and the minutes are made of:
    // taken on the main thread for every meeting an update names, whole
    // meetings (1.2 KB each) took that thread 20 ms at 3,000 meetings.
    struct Candidate {
        Candidate(const Meeting& meeting, bool remake);
        // A meeting with those fields, the others left empty.
        Meeting meeting() const;

        QString id;
        QString title;
        std::optional<QString> customTitle;
        std::optional<QString> autoTitle;
        QString appName;
        QDateTime startedAt;
        std::optional<QDateTime> endedAt;
        Transcript transcript;
        std::optional<QString> summary;
        std::optional<std::map<QString, QString>> speakerNames;
        std::optional<std::vector<AddedTask>> addedTasks;
        std::optional<QString> notes;
        bool remake = true;
    };
    // Brings the index to the meetings `order` names (see
    // `MeetingSearchIndex::update`), making only the candidates' documents.
    // The candidates come in `order`'s order: an index made from nothing is
    // made, and answers early, in that order.
    void update(QStringList order, std::vector<Candidate> candidates, TaskStates states, QDateTime now);
    bool hasDocuments() const { return m_handedIn; }
    // No update runs or waits, and the index is not held.
    bool isIdle() const { return !m_running && !m_pending && !m_held; }
    // Where many documents made at once go once analysed (see
    // MeetingSearchIndex::spill); none: they stay in memory.
    void setSpillFolder(const QString& folder) { m_spillFolder = folder; }

    // An index read back from an earlier run: from `hold` until `release`
    // queries wait and updates handed in are kept; `release` takes the index
    // read, when there is one, and then runs them.
    void hold();
    // Meanwhile, the part of it read so far (newest meetings first): a
    // ranking is answered early from it, as while an index is first made.
    void restoredInPart(MeetingSearchIndex part);
    void release(std::optional<MeetingSearchIndex> restored);

    // Meeting identifiers best first, as `MeetingSearch::rank` gives them,
    // brought to `done` on this object's thread unless `requester` has gone,
    // with `complete`. While the index is first made or read back, `done`
    // may first have what the newest meetings made or read so far give
    // (`complete` false, never after the whole answer), then the whole
    // answer once the index is current.
    void rank(QObject* requester, QString query, QDateTime now, std::function<void(QStringList, bool complete)> done);
    // The index is being made from nothing and answers only in part so far.
    bool isFirstMade() const { return m_firstMade; }
    // For tests: runs on the worker after each part of an index made from
    // nothing is ready for early answers.
    void setAfterPart(std::function<void()> hook) { m_afterPart = std::move(hook); }

    // The extract for a question over all meetings, as `MeetingSearch::search`
    // gives it, answered like `rank`.
    void search(QObject* requester, QString question, std::optional<QString> earlier, QDateTime now,
                std::function<void(MeetingSearch::Result)> done);

    // The index as of the last finished update.
    const MeetingSearchIndex& index() const { return m_index; }

signals:
    void updated();

private:
    void startNext();
    // Runs `work` over the current index on the thread pool once it is
    // current, and hands its value to `done` unless `requester` has gone.
    template <class T>
    void whenCurrent(QObject* requester, std::function<T(const MeetingSearchIndex&)> work, std::function<void(T)> done);
    // Runs `work` over `index` on the query threads, the same way.
    template <class T>
    void runOver(const MeetingSearchIndex& index, QObject* requester, std::function<T(const MeetingSearchIndex&)> work,
                 std::function<void(T)> done);
    // The meetings made so far of an index made from nothing.
    void partlyMade(MeetingSearchIndex index);

    MeetingSearchIndex m_index;
    // Changes handed in while an update runs, merged: the newest order,
    // states and time, and the newest copy of each changed meeting. Taken
    // as handed in: moving every meeting of a first start one by one took
    // tens of milliseconds of the interface thread.
    struct Pending {
        QStringList order;
        std::vector<Candidate> changed;
        QHash<QString, size_t> at; // where each meeting is in `changed`, once merged
        TaskStates states;
        QDateTime now;
    };
    std::optional<Pending> m_pending;
    QString m_spillFolder;
    // Queries run apart from the pages' derivations: there a derivation
    // taking every worker (two on a two-core machine) kept a search typed
    // meanwhile waiting for it. Their threads run below the interface
    // thread but above the derivations, which they would otherwise share a
    // processor with evenly.
    QThreadPool m_queries;
    bool m_running = false;
    bool m_held = false;
    bool m_handedIn = false;
    std::vector<std::function<void()>> m_waiting;
    // While the running update makes the index from nothing, or while it is
    // held and read back: the part made or read so far, and the early
    // answers waiting for its first part.
    bool m_firstMade = false;
    std::optional<MeetingSearchIndex> m_partial;
    std::vector<std::function<void(const MeetingSearchIndex&)>> m_waitingForPart;
    std::function<void()> m_afterPart;
};

} // namespace kavu
