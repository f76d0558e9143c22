#pragma once

#include "ui/tasks/TaskEntries.h"
#include "ui/tasks/TaskListing.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <optional>
#include <vector>

namespace kavu::TaskPage {

// Everything the page is derived from, copied on the main thread so that the
// derivation can run on another one while the stores change.
struct Input {
    quint64 generation = 0;
    TaskListing::Sources sources; // what the filter's to-dos are made from
    TaskListing::Statuses statuses;
    QDateTime now;
    QLocale locale;
    QString userName;
    TaskListing::Filter filter;
    bool showClosed = false;
    QSet<QString> expanded;
    QSet<QString> openWeeks;
    std::optional<QString> seriesTitle;
    QVariantMap backLink;
    QVariantList projectChoices;
};

struct Slice {
    int first = 0;
    int count = 0;
};

struct WeekBlock {
    QDateTime start;
    QString key;
    QString title;
    QString tally;
    Slice rows;
};

// The page as drawn: the header's values and the list's lines.
struct Result {
    quint64 generation = 0;
    std::vector<ActionItem> items;
    TaskListing::Weeks weeks;
    std::vector<ActionItem> visible;
    std::vector<TaskListing::Row> rows;
    Slice earlier;
    Slice current;
    std::vector<WeekBlock> review;
    QVariantMap header;
    std::vector<TaskEntries::Entry> entries;
};

// KAVU_TASKS_TRACE=1 prints how long each step of a derivation took.
class Trace {
public:
    Trace();
    void step(const char* name);

private:
    bool m_on;
    QElapsedTimer m_timer;
};

// The header's values that need no derivation, the others at their
// neutral values: what the page shows until its first derivation arrives.
QVariantMap header(const Input& input);

// Derives the page from `input` alone, on any thread. Gives up, returning
// nothing, once `latest` names a newer generation than the input's.
std::optional<Result> derive(Input input, const std::atomic<quint64>* latest = nullptr);

} // namespace kavu::TaskPage
