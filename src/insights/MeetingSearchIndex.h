#pragma once

#include "insights/MeetingSearch.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kavu {

// The ranking's terms of every searchable meeting, worked out once: the
// minutes and each 700-character window of a document are folded, split,
// filtered and stemmed exactly as the scorer does it, and kept as postings
// (term, field, occurrences, first position). A query then reads the
// postings of its own few terms instead of tokenising every transcript
// again, and gives the same scores, order and ties as `MeetingSearch::rank`
// over the same documents in the same order.
//
// A plain value: copies share the analysed documents (which never change
// once made), so a copy can be handed to another thread while this one is
// brought up to date.
class MeetingSearchIndex {
public:
    // Takes the documents, in their order, in place of the ones indexed. A
    // document equal in content to the one indexed under its meeting keeps
    // that one's analysis; the others are analysed now.
    void assign(std::vector<MeetingSearch::Document> documents);

    // Meeting identifiers best first, as `MeetingSearch::rank(query, documents, now)`.
    QStringList rank(const QString& query, const QDateTime& now) const;

    // The same with each meeting's total (0 for a query without weights,
    // which lists the meetings newest first unscored).
    struct Ranked {
        QString meetingID;
        double total = 0;
        friend bool operator==(const Ranked&, const Ranked&) = default;
    };
    std::vector<Ranked> ranked(const QString& query, const QDateTime& now) const;

    qsizetype size() const { return qsizetype(m_documents.size()); }
    // How many documents the last `assign` analysed afresh.
    qsizetype analysedLastTime() const { return m_analysed; }

private:
    struct Posting {
        int field = 0; // 0 the minutes, 1 + n the window n
        int count = 0;
        int first = 0; // position of its first term in the field
    };
    struct Analysed {
        QString meetingID;
        QDateTime date;
        size_t digest = 0;
        int fields = 0;      // the minutes and the windows
        qint64 length = 0;   // terms in all fields
        int windows = 0;
        std::vector<int> lengths; // terms in each field
        QHash<QString, std::vector<Posting>> postings;
    };

    static std::shared_ptr<const Analysed> analyse(MeetingSearch::Document document, size_t digest);
    static size_t digest(const MeetingSearch::Document& document);

    std::vector<std::shared_ptr<const Analysed>> m_documents;
    qsizetype m_analysed = 0;
};

} // namespace kavu
