#pragma once

#include "insights/MeetingSearch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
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

    // Takes the meetings `order` names, in that order: those with a document
    // in `changed` as `assign` takes them, the others as indexed (an
    // identifier neither indexed nor in `changed` is left out). Only the
    // changed documents are read.
    void update(const QStringList& order, std::vector<MeetingSearch::Document> changed);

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

    // The extract for a question over all meetings, as
    // `MeetingSearch::search(question, earlier, documents, now, ...)`.
    MeetingSearch::Result search(const QString& question, const std::optional<QString>& earlier, const QDateTime& now) const;
    MeetingSearch::Result search(const QString& question, const std::optional<QString>& earlier, const QDateTime& now,
                                 const LanguageServices& languages, const WordEmbeddings& embeddings) const;

    qsizetype size() const { return qsizetype(m_documents.size()); }
    // Each indexed meeting's minutes, as its document gave them.
    QHash<QString, QString> minutes() const;

    // The index as bytes for a later run, and back: nothing when the bytes
    // are not such an index whole (another format, cut or damaged). Read
    // back, it answers as the index written.
    QByteArray toBytes() const;
    static std::optional<MeetingSearchIndex> fromBytes(const QByteArray& bytes);
    // How many documents the last `assign` or `update` read (compared with
    // the one indexed), and how many of those it analysed afresh.
    qsizetype readLastTime() const { return m_read; }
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
        // The text a question's extract quotes: the minutes, and the
        // windows given with the document or else the lines (sharing their
        // strings with the meeting) and where each window starts.
        QString minutes;
        std::vector<MeetingSearch::Window> givenWindows;
        std::vector<MeetingSearch::Line> lines;
        std::vector<qsizetype> firstLines;

        QString windowText(int window) const;
    };

    // Each document's total under the weights and, with `windows`, its
    // windows that score, best first (ties in window order).
    static std::vector<MeetingSearch::Scored> score(const std::vector<const Analysed*>& taking,
                                                    const QHash<QString, double>& weights, bool windows);

    static std::shared_ptr<const Analysed> analyse(MeetingSearch::Document document, size_t digest);
    static QByteArray encode(const Analysed& analysed);
    static std::shared_ptr<const Analysed> decode(QByteArrayView bytes);
    static size_t digest(const MeetingSearch::Document& document);

    std::vector<std::shared_ptr<const Analysed>> m_documents;
    qsizetype m_read = 0;
    qsizetype m_analysed = 0;
};

} // namespace kavu
