#pragma once

#include "insights/MeetingSearchIndex.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {

// Keeps the term index of the searchable meetings up to date on the thread
// pool and ranks library queries over it there. Updates run one at a time;
// one handed in while another runs waits, and a newer one replaces it. A
// query asked during an update is answered once the index is current, so a
// result never comes from documents older than those last handed in.
class MeetingSearchIndexer : public QObject {
    Q_OBJECT

public:
    explicit MeetingSearchIndexer(QObject* parent = nullptr);

    // Brings the index to these documents (those of `MeetingSearch::documents`).
    void update(std::vector<MeetingSearch::Document> documents);
    bool hasDocuments() const { return m_handedIn; }

    // Meeting identifiers best first, as `MeetingSearch::rank` gives them,
    // brought to `done` on this object's thread unless `requester` has gone.
    void rank(QObject* requester, QString query, QDateTime now, std::function<void(QStringList)> done);

    // The index as of the last finished update.
    const MeetingSearchIndex& index() const { return m_index; }

signals:
    void updated();

private:
    void startNext();
    void runQuery(QPointer<QObject> requester, QString query, QDateTime now, std::function<void(QStringList)> done);

    MeetingSearchIndex m_index;
    std::optional<std::vector<MeetingSearch::Document>> m_pending;
    bool m_running = false;
    bool m_handedIn = false;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace kavu
