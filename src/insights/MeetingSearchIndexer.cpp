/*
 * Keeps the search index current in the background and answers rankings and questions over it.
 * Batches given to `update` gather in `m_pending` until no build runs and nothing is held;
 * `startNext` then builds on a copy of `m_index`, and the finish handler swaps the result in and
 * looks for the next batch. Queries asked meanwhile wait in `m_waiting` and run once no batch is
 * left. Between `hold` and `release`, or during a large first build, `rank` can also answer early
 * from a partial index. The worker gets copies, so the members are changed outside it.
 */
#include "MeetingSearchIndexer.h"

#include "MeetingSearchDocuments.h"
#include "foundation/BackgroundWork.h"
#include "foundation/NewestPart.h"
#include "foundation/ThreadHeaps.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace kavu {

MeetingSearchIndexer::MeetingSearchIndexer(QObject* parent)
    : QObject(parent)
{
    // Queries have their own pool, so they do not queue behind a build in the background pool; at
    // most two run at once.
    m_queries.setMaxThreadCount(2);
}

// Copies just these fields out of the meeting, plus `remake`: true makes the document again
// regardless, false only when the minutes differ from those indexed or the meeting is not indexed.
MeetingSearchIndexer::Candidate::Candidate(const Meeting& meeting, bool remake)
    : id(meeting.id), title(meeting.title), customTitle(meeting.customTitle), autoTitle(meeting.autoTitle),
      appName(meeting.appName), startedAt(meeting.startedAt), endedAt(meeting.endedAt), transcript(meeting.transcript),
      summary(meeting.summary), speakerNames(meeting.speakerNames), addedTasks(meeting.addedTasks), notes(meeting.notes),
      remake(remake)
{
}

// The reverse of the constructor. A field not carried keeps its default in the rebuilt meeting, so
// one that the documents or minutes come to depend on has to be added in both places.
Meeting MeetingSearchIndexer::Candidate::meeting() const
{
    Meeting meeting;
    meeting.id = id;
    meeting.title = title;
    meeting.customTitle = customTitle;
    meeting.autoTitle = autoTitle;
    meeting.appName = appName;
    meeting.startedAt = startedAt;
    meeting.endedAt = endedAt;
    meeting.transcript = transcript;
    meeting.summary = summary;
    meeting.speakerNames = speakerNames;
    meeting.addedTasks = addedTasks;
    meeting.notes = notes;
    return meeting;
}

void MeetingSearchIndexer::update(QStringList order, std::vector<Candidate> candidates, TaskStates states, QDateTime now)
{
    m_handedIn = true;
    if (!m_pending) {
        m_pending.emplace();
        // The first batch is taken whole, without filling the lookup `at`; that is built only if a
        // second batch arrives before this one starts.
        m_pending->changed = std::move(candidates);
    } else {
        Pending& pending = *m_pending;
        if (pending.at.isEmpty())
            for (size_t i = 0; i < pending.changed.size(); ++i)
                pending.at.insert(pending.changed[i].id, i);
        for (Candidate& candidate : candidates) {
            const auto waiting = pending.at.constFind(candidate.id);
            if (waiting == pending.at.cend()) {
                // The position is noted before the push: with three candidates waiting, the new
                // one gets index 3. The identifier also has to be read before the candidate is
                // moved from.
                pending.at.insert(candidate.id, pending.changed.size());
                pending.changed.push_back(std::move(candidate));
                continue;
            }
            // A change still waiting is not lost to a later look at the minutes only.
            Candidate& was = pending.changed[*waiting];
            candidate.remake = candidate.remake || was.remake;
            // Replaced in its own slot, so the positions in `at` stay right and a meeting is made
            // once, from its newest state.
            was = std::move(candidate);
        }
    }
    // Candidates add up over waiting batches, but order, states and time are simply the latest
    // given.
    m_pending->order = std::move(order);
    m_pending->states = std::move(states);
    m_pending->now = std::move(now);
    if (!m_running && !m_held)
        startNext();
}

void MeetingSearchIndexer::hold()
{
    m_held = true;
}

void MeetingSearchIndexer::restoredInPart(MeetingSearchIndex part)
{
    // A part arriving after `release` is dropped, as by then the index itself is in place or being
    // built.
    if (m_held)
        partlyMade(std::move(part));
}

void MeetingSearchIndexer::release(std::optional<MeetingSearchIndex> restored)
{
    if (!m_held)
        return;
    m_held = false;
    m_partial.reset();
    if (restored) {
        // The whole answer comes from it once what changed since is made.
        // Without it, those waiting are answered from the index made from
        // nothing, as it is made.
        m_waitingForPart.clear();
        m_index = std::move(*restored);
        m_handedIn = true;
        emit updated();
    }
    // If a build is still running, its finish handler calls `startNext` instead.
    if (!m_running)
        startNext();
}

void MeetingSearchIndexer::startNext()
{
    if (!m_pending) {
        // Moved to a local list first, so the member is already empty while the queries are
        // called.
        std::vector<std::function<void()>> waiting = std::move(m_waiting);
        m_waiting.clear();
        for (const auto& query : waiting)
            query();
        return;
    }
    m_running = true;
    const QStringList order = std::move(m_pending->order);
    std::vector<Candidate> candidates = std::move(m_pending->changed);
    TaskStates states = std::move(m_pending->states);
    const QDateTime now = m_pending->now;
    // Emptied before the work starts: an `update` during the build opens a new batch rather than
    // touching this one.
    m_pending.reset();
    // Only forced remakes count: 15 of them among 500 candidates is not many, 16 is. This decides
    // whether documents are spilled and freed memory is given back.
    const bool many = std::ranges::count(candidates, true, &Candidate::remake) >= 16;
    m_firstMade = many && m_index.size() == 0;
    // The part made so far, for the early answers.
    const auto latest = m_firstMade ? std::make_shared<NewestPart<MeetingSearchIndex>>() : nullptr;
    // A copy shares the analysed documents; the worker only adds new ones.
    auto* watcher = new QFutureWatcher<MeetingSearchIndex>(this);
    if (latest)
        connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this, latest] {
            // There may be nothing to take, and a notice that arrives when the first build is over
            // must not bring back a partial index.
            std::optional<MeetingSearchIndex> part = latest->take();
            if (part && m_firstMade)
                partlyMade(std::move(*part));
        });
    connect(watcher, &QFutureWatcher<MeetingSearchIndex>::finished, this, [this, watcher] {
        // The new index has to be in place before `updated` is emitted and before `startNext`,
        // which may run the waiting queries over it. Early answers still waiting are discarded,
        // since the whole ones follow.
        m_index = watcher->result();
        watcher->deleteLater();
        m_running = false;
        m_firstMade = false;
        m_partial.reset();
        m_waitingForPart.clear();
        emit updated();
        startNext();
    });
    watcher->setFuture(QtConcurrent::run(
        &backgroundPool(),
        [index = m_index, order, candidates = std::move(candidates),
         states = std::move(states), now, spillFolder = m_spillFolder, many, latest,
         afterPart = m_afterPart](QPromise<MeetingSearchIndex>& promise) mutable {
            runBelowInterface();
            // The new order first: a meeting gone is left out even when nothing is made.
            index.update(order, {});
            // The minutes a candidate is compared with: those indexed.
            const QHash<QString, QString> indexed = std::ranges::all_of(candidates, &Candidate::remake)
                ? QHash<QString, QString>()
                : index.minutes();
            // The documents are made and analysed a part at a time: those of
            // every meeting at once would hold every transcript decoded. The
            // first parts are small, so an early answer comes soon.
            constexpr size_t kPart = 64;
            // With early answers the parts double up to 64: candidates 0–7, then 8–23, 24–55,
            // 56–119, and 64 at a time after that. The loop steps by the old size before doubling
            // it, so none is skipped.
            size_t part = latest ? 8 : kPart;
            for (size_t at = 0; at < candidates.size(); at += part, part = std::min(part * 2, kPart)) {
                std::vector<MeetingSearch::Source> these;
                for (size_t i = at; i < std::min(at + part, candidates.size()); ++i) {
                    const Candidate& candidate = candidates[i];
                    Meeting meeting = candidate.meeting();
                    QString minutes = MeetingSearch::minutes(meeting, states, now);
                    // Making a document is the costly step, so a candidate that only needs a look
                    // is passed over when its minutes equal those indexed.
                    if (!candidate.remake)
                        if (const auto was = indexed.constFind(candidate.id); was != indexed.cend() && *was == minutes)
                            continue;
                    these.push_back({std::move(meeting), std::move(minutes)});
                }
                if (these.empty())
                    continue;
                std::vector<MeetingSearch::Document> made;
                for (MeetingSearch::Document& document : makeSearchDocuments(these))
                    if (!document.meetingID.isEmpty())
                        made.push_back(std::move(document));
                // `more` is true so that the counts go on from the empty update above, which
                // started them afresh for this build.
                index.update(order, std::move(made), true);
                // Done after each part, so the analysed documents of a large build do not pile up
                // in memory.
                if (many && !spillFolder.isEmpty())
                    index.spill(spillFolder);
                if (latest) {
                    latest->put(index, promise);
                    if (afterPart)
                        afterPart();
                }
            }
            // The documents, far larger than their analysis, are gone: their
            // memory goes back rather than staying with the workers' heaps.
            if (many)
                releaseFreedMemory();
            promise.addResult(std::move(index));
        }));
}

void MeetingSearchIndexer::partlyMade(MeetingSearchIndex index)
{
    // Kept as well as handed out, so a `rank` that comes later can use it at once. Each waiting
    // answer is called for one part only and does not repeat for the next.
    m_partial = std::move(index);
    std::vector<std::function<void(const MeetingSearchIndex&)>> waiting = std::move(m_waitingForPart);
    m_waitingForPart.clear();
    for (const auto& answer : waiting)
        answer(*m_partial);
}

template <class T>
void MeetingSearchIndexer::runOver(const MeetingSearchIndex& index, QObject* requester,
                                   std::function<T(const MeetingSearchIndex&)> work, std::function<void(T)> done)
{
    // The watcher lives with the requester: when it goes, `done` is never called.
    auto* watcher = new QFutureWatcher<T>(requester);
    connect(watcher, &QFutureWatcher<T>::finished, watcher, [watcher, done = std::move(done)] {
        T value = watcher->result();
        watcher->deleteLater();
        done(std::move(value));
    });
    // The index is captured by value; the copy shares its documents, so the query keeps a
    // consistent state even if `m_index` is replaced while it runs.
    watcher->setFuture(QtConcurrent::run(&m_queries, [index, work = std::move(work)] {
        runJustBelowInterface();
        return work(index);
    }));
}

template <class T>
void MeetingSearchIndexer::whenCurrent(QObject* requester, std::function<T(const MeetingSearchIndex&)> work,
                                       std::function<void(T)> done)
{
    QPointer<QObject> guarded(requester);
    // `m_index` is read when this is called, not when the query was asked, so a query that waited
    // sees the finished index. It moves `work` and `done` out and can therefore run only once.
    auto run = [this, guarded, work = std::move(work), done = std::move(done)]() mutable {
        if (guarded)
            runOver<T>(m_index, guarded.data(), std::move(work), std::move(done));
    };
    if (m_running || m_pending || m_held) {
        m_waiting.push_back(std::move(run));
        return;
    }
    run();
}

void MeetingSearchIndexer::rank(QObject* requester, QString query, QDateTime now,
                                std::function<void(QStringList, bool)> done)
{
    // Kept const and copied, because the early and the whole answer may both need it.
    const std::function<QStringList(const MeetingSearchIndex&)> work
        = [query = std::move(query), now](const MeetingSearchIndex& index) { return index.rank(query, now); };
    // An early answer that comes after the whole one is dropped.
    const auto whole = std::make_shared<bool>(false);
    // `done` can be called twice here: first with false for a partial ranking, then with true for
    // the whole one. The early closure copies `done`, so it has to be made before the call below
    // moves it away.
    if (m_firstMade || m_held) {
        QPointer<QObject> guarded(requester);
        auto early = [this, guarded, work, done, whole](const MeetingSearchIndex& part) {
            if (guarded)
                runOver<QStringList>(part, guarded.data(), work, [done, whole](QStringList ids) {
                    if (!*whole)
                        done(std::move(ids), false);
                });
        };
        if (m_partial)
            early(*m_partial);
        else
            m_waitingForPart.push_back(std::move(early));
    }
    whenCurrent<QStringList>(requester, work, [done = std::move(done), whole](QStringList ids) {
        *whole = true;
        done(std::move(ids), true);
    });
}

// Has no early answer: a question waits until the index is current and `done` is called at most
// once.
void MeetingSearchIndexer::search(QObject* requester, QString question, std::optional<QString> earlier, QDateTime now,
                                  std::function<void(MeetingSearch::Result)> done)
{
    whenCurrent<MeetingSearch::Result>(
        requester,
        [question = std::move(question), earlier = std::move(earlier), now](const MeetingSearchIndex& index) {
            return index.search(question, earlier, now);
        },
        std::move(done));
}

} // namespace kavu
