#pragma once

#include "foundation/Clock.h"
#include "insights/DateInterval.h"
#include "records/ActionItem.h"
#include "records/Meeting.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {

class LanguageServices;
class TaskStore;
class WordEmbeddings;

// Ranked search over stored meetings and the extract behind a question over
// all of them. Pure functions over plain values: nothing is indexed ahead of
// time, so they may run on any thread over copies of the documents.
struct MeetingSearch {
    MeetingSearch() = delete;

    struct Line {
        double start = 0;
        QString speaker;
        QString text;
        friend bool operator==(const Line&, const Line&) = default;
    };

    struct Window {
        double start = 0;
        QString text; // rendered lines, each ending in a line feed
        friend bool operator==(const Window&, const Window&) = default;
    };

    struct Document {
        QString meetingID;
        QString title;
        QDateTime date;
        QString minutes;
        std::vector<Line> lines;
        std::vector<Window> windows; // filled in by the ranking functions
        friend bool operator==(const Document&, const Document&) = default;
    };

    struct Result {
        QString material;
        QStringList meetingIDs;
        int searched = 0;
        std::optional<DateInterval> range;
        friend bool operator==(const Result&, const Result&) = default;
    };

    struct Citation {
        QString meetingID;
        std::optional<double> at;
        friend bool operator==(const Citation&, const Citation&) = default;
    };

    struct Cited {
        QString text;
        std::vector<Citation> sources;
    };

    // --- terms, documents and ranking -------------------------------------
    // Folded, split at non-letters, short words and stopwords dropped, stemmed.
    static QStringList terms(const QString& text);
    static bool isStopword(const QString& foldedWord);
    static std::vector<Document> documents(const std::vector<Meeting>& meetings, const TaskStore& tasks,
                                           const Clock& clock = Clock::system());
    // One meeting's document; nothing for a meeting without minutes or transcript.
    static std::optional<Document> document(const Meeting& meeting, const TaskStore& tasks,
                                            const Clock& clock = Clock::system());
    // What a meeting's document is made of, taken on the main thread: the
    // meeting (a copy shares its transcript) and its minutes, as `minutes`
    // gives them. The document itself can then be made on any thread.
    struct Source {
        Meeting meeting;
        QString minutes;
    };
    static std::optional<Document> document(const Source& source);
    // The minutes part of a meeting's document.
    static QString minutes(const Meeting& meeting, const TaskStore& tasks, const Clock& clock = Clock::system());
    // The same from a copy of the to-dos' states at `now`, on any thread.
    static QString minutes(const Meeting& meeting, const TaskStates& states, const QDateTime& now);
    // With `firstLines`, also the index of each window's first line.
    static std::vector<Window> windows(const std::vector<Line>& lines, std::vector<qsizetype>* firstLines = nullptr);
    // Meeting identifiers best first.
    static QStringList rank(const QString& query, std::vector<Document> documents, const QDateTime& now);

    // --- dates named in a query -------------------------------------------
    static std::optional<DateInterval> dateRange(const QString& text, const QDateTime& now);

    // --- questions over all meetings --------------------------------------
    static Result search(const QString& question, const std::optional<QString>& earlier,
                         std::vector<Document> documents, const QDateTime& now);
    static Result search(const QString& question, const std::optional<QString>& earlier,
                         std::vector<Document> documents, const QDateTime& now, const LanguageServices& languages,
                         const WordEmbeddings& embeddings);
    static QStringList synonyms(const QString& text);
    static QStringList synonyms(const QString& text, const LanguageServices& languages,
                                const WordEmbeddings& embeddings);
    static const QRegularExpression& citationPattern();
    static Cited citations(const QString& text, const QSet<QString>& known);
    static std::optional<double> seconds(const QString& text);

    // --- internals shared by the ranking and the retrieval ------------------
    struct WindowScore {
        int index = 0;
        double score = 0;
    };
    struct Scored {
        double total = 0;
        std::vector<WindowScore> windows; // best first; ties in window order
    };
    // BM25 (k1 1.2, b 0.75) over minutes and windows as separate fields.
    static std::vector<Scored> score(const std::vector<Document>& documents, const QHash<QString, double>& query);
    // The library query's term weights: 1 each, without the date words and
    // numbers when the query named a period.
    static QHash<QString, double> rankWeights(const QString& query, bool namedRange);
    // Gives every document without windows the windows of its lines.
    static void fillWindows(std::vector<Document>& documents);
    // The question's term weights: its own terms 1, neighbour words 0.5,
    // the earlier question's terms 0.4.
    static QHash<QString, double> questionWeights(const QString& question, const std::optional<QString>& earlier,
                                                  const LanguageServices& languages, const WordEmbeddings& embeddings);
    // What a scored scope gives a question: the meetings chosen, their
    // minutes and best passages in date order, within the material's
    // limit. Reads the text of the chosen documents only.
    struct Scope {
        std::function<QString(size_t)> meetingID;
        std::function<QDateTime(size_t)> date;
        std::function<QString(size_t)> minutes;
        std::function<QString(size_t, int)> window;
    };
    static void gather(Result& result, const std::vector<Scored>& scored, const Scope& scope);
};

size_t qHash(const MeetingSearch::Citation& citation, size_t seed = 0);

} // namespace kavu
