#pragma once

#include "insights/MeetingSearch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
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
// A plain value: copies share the analysed documents and the terms (which
// never change once made), so a copy can be handed to another thread while
// this one is brought up to date. A document keeps its postings and text as
// flat bytes, the terms once for all documents, so that the index read back
// from a file is used in place.
class MeetingSearchIndex {
public:
    // Takes the documents, in their order, in place of the ones indexed. A
    // document equal in content to the one indexed under its meeting keeps
    // that one's analysis; the others are analysed now.
    void assign(std::vector<MeetingSearch::Document> documents);

    // Takes the meetings `order` names, in that order: those with a document
    // in `changed` as `assign` takes them, the others as indexed (an
    // identifier neither indexed nor in `changed` is left out). Only the
    // changed documents are read. With `more`, the call goes on from the
    // one before (changes handed in a part at a time): the counts below add up.
    void update(const QStringList& order, std::vector<MeetingSearch::Document> changed, bool more = false);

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
    // back, it answers as the index written. The bytes are read where they
    // are, not copied: `keep` holds them (a mapped file, say) for as long as
    // any copy of the index lives, and the quoted text is only touched when
    // a question quotes it.
    // `ahead` is written first, in the same bytes: the index is copied once.
    QByteArray toBytes(const QByteArray& ahead = {}) const;
    // The same bytes, written to `out` a part at a time; false when `out`
    // took not all of them.
    bool write(QIODevice& out, const QByteArray& ahead = {}) const;
    static std::optional<MeetingSearchIndex> fromBytes(const QByteArray& bytes);
    // Around each stretch of documents' bytes as it is checked (a few
    // megabytes, one stretch after another): a reader of a mapped file
    // brings the pages in before and lets them go after, so checking a large
    // file never holds all of it at once.
    struct PageHints {
        std::function<void(QByteArrayView)> before;
        std::function<void(QByteArrayView)> after;
        qint64 stretch = qint64(8) << 20; // bytes, at least; the last may be shorter
        // The bytes are a read-only mapping of a file: the index may let any
        // of their pages go later (as it writes itself out), and they come
        // back as they were when read.
        bool mapped = false;
        // Given, on the reading thread, the documents checked so far as an
        // index of their own, each time their number has about doubled: a
        // large file takes a while, and its first documents can answer meanwhile.
        std::function<void(const MeetingSearchIndex&)> soFar;
    };
    static std::optional<MeetingSearchIndex> fromBytes(QByteArrayView bytes, std::shared_ptr<const void> keep);
    static std::optional<MeetingSearchIndex> fromBytes(QByteArrayView bytes, std::shared_ptr<const void> keep,
                                                       const PageHints& hints);
    // Moves the documents analysed in memory into a file in `folder` that
    // nothing else sees and reads them from there: pages the system can
    // write out and drop, instead of memory held for the whole run (a first
    // index of a large library is some hundred megabytes). Where no such
    // file can be made, they stay in memory. How many moved.
    qsizetype spill(const QString& folder);
    // The check written before the terms' and each document's bytes: a
    // damaged part is caught before it is read.
    static quint64 checkOf(QByteArrayView bytes);
    qsizetype readLastTime() const { return m_read; }
    qsizetype analysedLastTime() const { return m_analysed; }

private:
    // Every term of the indexed documents once; a document names its terms
    // by their number here. Numbers are never reused or changed while the
    // index lives, so copies may share it until one of them adds terms.
    struct Terms {
        QHash<QString, quint32> ids;
        std::vector<QString> names;
    };
    // One analysed document. Its figures and postings live in one block of
    // bytes, the same in memory as in the file (little-endian):
    //   u32 size of the head, then the head (identifier, date, digest,
    //   field and window counts, total length, minutes, text kind, counts)
    //   i32 terms in each field                       fields
    //   u32 term numbers, ascending                   terms
    //   u32 first posting of each term, then the end  terms + 1
    //   i32 field, occurrences, first position        postings x 3
    //   u32 end of each window's text                 windows
    //   the windows' text, UTF-8 (UTF-16 where it does not survive UTF-8)
    struct Analysed {
        QString meetingID;
        QDateTime date;
        size_t digest = 0;
        int fields = 0;    // the minutes and the windows
        qint64 length = 0; // terms in all fields
        int windows = 0;
        QString minutes;
        bool wideText = false;
        quint32 termCount = 0;
        quint32 postingCount = 0;
        std::shared_ptr<const void> keep; // owns the bytes below
        bool paged = false;               // ... a file mapping whose pages may be let go
        QByteArrayView bytes;             // the whole block
        const char* lengths = nullptr;
        const char* terms = nullptr;
        const char* starts = nullptr;
        const char* postings = nullptr;
        const char* textEnds = nullptr;
        QByteArrayView text;

        int lengthOf(int field) const;
        // The postings of a term number as [begin, end), or nothing.
        std::optional<std::pair<quint32, quint32>> find(quint32 term) const;
        void posting(quint32 i, int& field, int& count, int& first) const;
        QString windowText(int window) const;
    };

    // Each document's total under the weights and, with `windows`, its
    // windows that score, best first (ties in window order).
    std::vector<MeetingSearch::Scored> score(const std::vector<const Analysed*>& taking,
                                             const QHash<QString, double>& weights, bool windows) const;

    static std::shared_ptr<const Analysed> analyse(const MeetingSearch::Document& document, size_t digest, Terms& terms);
    // Nothing when the block is not whole and sound for `termCount` terms.
    static std::shared_ptr<const Analysed> decode(QByteArrayView bytes, std::shared_ptr<const void> keep,
                                                  quint32 termCount, bool paged = false);
    static size_t digest(const MeetingSearch::Document& document);
    // Lets the pages of a paged document go; they come back when read.
    static void letGo(QByteArrayView bytes);

    std::shared_ptr<const Terms> m_terms = std::make_shared<Terms>();
    std::vector<std::shared_ptr<const Analysed>> m_documents;
    qsizetype m_read = 0;
    qsizetype m_analysed = 0;
};

} // namespace kavu
