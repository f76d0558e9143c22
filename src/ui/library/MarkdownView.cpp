/*
 * Splits Markdown into display lines, classifies each by its leading marker and keeps the result
 * as rows for QML. A changed input, or a change signal from the task or meeting store, rebuilds
 * all rows, so statuses and contexts are read afresh rather than patched. Clicks come back as row
 * positions or a section title, are checked against the current rows or text, and go on to the
 * task store, the pasteboard or the callbacks set by the owner. Because such a call can trigger a
 * rebuild, values needed from a row are taken out before it is made.
 */
#include "MarkdownView.h"

#include "foundation/TextUnits.h"
#include "platform/Pasteboard.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"
#include "summaries/MinutesFormatter.h"
#include "ui/library/FindHighlight.h"
#include "ui/library/MarkdownInline.h"

#include <QTimer>
#include <QVariantMap>

#include <algorithm>

namespace kavu {

namespace {

constexpr qint64 copyConfirmationMs = 1500;

QString kindName(MarkdownView::Kind kind)
{
    switch (kind) {
    case MarkdownView::Kind::empty: return QStringLiteral("empty");
    case MarkdownView::Kind::heading: return QStringLiteral("heading");
    case MarkdownView::Kind::todo: return QStringLiteral("todo");
    case MarkdownView::Kind::toConfirm: return QStringLiteral("toConfirm");
    case MarkdownView::Kind::bullet: return QStringLiteral("bullet");
    case MarkdownView::Kind::boldLine: return QStringLiteral("boldLine");
    case MarkdownView::Kind::text: return QStringLiteral("text");
    }
    return {};
}

QString trimSpacesAndTabs(const QString& text)
{
    return trimCharacters(text, u" \t");
}

// Tabs don't count: "  - a" gives 2, a line starting with a tab gives 0.
qsizetype leadingSpaces(const QString& line)
{
    qsizetype count = 0;
    while (count < line.size() && line.at(count) == u' ')
        ++count;
    return count;
}

} // namespace

// Either store may be null and is then not watched. The closing rebuild fills the rows for the
// initial empty text.
MarkdownView::MarkdownView(TaskStore* tasks, MeetingStore* store, Pasteboard* pasteboard, QObject* parent)
    : QObject(parent), m_tasks(tasks), m_store(store), m_pasteboard(pasteboard)
{
    if (tasks)
        connect(tasks, &TaskStore::changed, this, &MarkdownView::rebuild);
    if (store)
        connect(store, &MeetingStore::meetingsChanged, this, &MarkdownView::rebuild);
    rebuild();
}

// Text without sections gives its lines with an empty section name. Otherwise a section "Temas"
// holding "- a" gives ("Temas", "## Temas") and ("Temas", "- a"): the heading is written back as
// Markdown so that it passes through the same line rules as the rest. A section without a title
// adds no heading line.
std::vector<MarkdownView::DisplayLine> MarkdownView::displayLines(const QString& markdown)
{
    std::vector<DisplayLine> lines;
    const std::vector<MinutesFormatter::Section> sections = MinutesFormatter::sections(markdown);
    if (sections.empty()) {
        for (const QString& piece : minutesLines(markdown))
            lines.push_back({QString(), piece});
        return lines;
    }
    for (const MinutesFormatter::Section& section : sections) {
        if (!section.title.isEmpty())
            lines.push_back({section.title, QStringLiteral("## ") + section.title});
        for (const QString& line : section.lines)
            lines.push_back({section.title, line});
    }
    return lines;
}

// The identifier follows the position, not the content, so inserting a line above shifts the
// identifiers of those below.
QString MarkdownView::lineID(qsizetype position)
{
    return QStringLiteral("summary-line-") + QString::number(position);
}

// Like the setters below, it ignores an equal value and emits inputChanged before the rebuild, so
// a directly connected handler of that signal still sees the old rows; rowsChanged tells when the
// new ones are ready.
void MarkdownView::setMarkdown(const QString& markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    emit inputChanged();
    rebuild();
}

void MarkdownView::setMeetingID(const QString& meetingID)
{
    if (meetingID == m_meetingID)
        return;
    m_meetingID = meetingID;
    emit inputChanged();
    rebuild();
}

// The highlight is part of the styled text stored in the rows, so a new query needs a rebuild.
void MarkdownView::setHighlight(const QString& query)
{
    if (query == m_highlight)
        return;
    m_highlight = query;
    emit inputChanged();
    rebuild();
}

void MarkdownView::setCurrentID(const QString& id)
{
    if (id == m_currentID)
        return;
    m_currentID = id;
    emit inputChanged();
    rebuild();
}

// The rows don't store this flag; rowsForDrawing() reads it when called, and the rebuild's
// rowsChanged makes QML ask again.
void MarkdownView::setMomentsEnabled(bool enabled)
{
    if (enabled == m_momentsEnabled)
        return;
    m_momentsEnabled = enabled;
    emit inputChanged();
    rebuild();
}

// An empty function turns the links off. Replacing one function by another while the links are on
// emits nothing, as the flag stays the same.
void MarkdownView::setShowMoment(std::function<void(double)> showMoment)
{
    m_showMoment = std::move(showMoment);
    setMomentsEnabled(bool(m_showMoment));
}

// Markdown is rendered first, so the query is applied to the text without its marks.
InlineText MarkdownView::inlineText(const QString& text) const
{
    return FindHighlight::apply(MarkdownInline::render(text), m_highlight);
}

// No status means the box can't be clicked: line() then draws it from the text alone. The store
// pointer is a QPointer and turns null if the store is destroyed.
std::optional<ActionStatus> MarkdownView::statusOf(const QString& taskText) const
{
    if (m_meetingID.isEmpty() || !m_tasks)
        return std::nullopt;
    return m_tasks->status(m_meetingID, taskText);
}

std::optional<MarkdownView::Context> MarkdownView::taskContext(const QString& taskText) const
{
    if (m_meetingID.isEmpty() || !m_store)
        return std::nullopt;
    const std::optional<Meeting> meeting = m_store->meeting(m_meetingID);
    if (!meeting)
        return std::nullopt;
    const std::optional<TaskContext> context = meeting->context(taskText);
    if (!context)
        return std::nullopt;
    return Context{context->context, context->at};
}

namespace {

// The part of a trimmed display line that is drawn as inline text; the
// branches follow MarkdownView::line.
QString drawnPart(const QString& trimmed)
{
    if (const std::optional<QString> title = MinutesFormatter::headingTitle(trimmed))
        return *title;
    if (trimmed.startsWith(QStringLiteral("- [ ]")) || trimmed.startsWith(QStringLiteral("- [x]")))
        return trimSpacesAndTabs(trimmed.mid(5));
    if (trimmed.startsWith(QStringLiteral("- ")) || trimmed.startsWith(QStringLiteral("* "))
        || trimmed.startsWith(QStringLiteral("• ")))
        return trimmed.mid(2);
    return trimmed;
}

} // namespace

// Trimming comes first because the markers are looked for at the very start: "  - **Ana** llama"
// gives "Ana llama".
QString MarkdownView::drawnText(const QString& line)
{
    const QString trimmed = trimSpacesAndTabs(line);
    if (trimmed.isEmpty())
        return {};
    return MarkdownInline::render(drawnPart(trimmed)).plainText();
}

// The order of the branches decides the kind: "- [ ] a" also starts with "- ", so boxes are tested
// before to-confirm items, and those before plain bullets. The identifier, indentation and current
// mark are left to rebuild(), which knows the position and the untrimmed line.
MarkdownView::Row MarkdownView::line(const QString& trimmed, bool inToConfirm) const
{
    Row row;
    row.line = trimmed;
    if (trimmed.isEmpty())
        return row;

    if (const std::optional<QString> title = MinutesFormatter::headingTitle(trimmed)) {
        row.kind = Kind::heading;
        row.title = *title;
        row.text = inlineText(*title);
        row.copied = m_copiedSection == *title;
        return row;
    }

    // Every box the to-do lists read ("- [X]" too) gets its checkbox here,
    // so a to-do listed in Pendientes can be ticked on its page as well.
    const bool ticked = trimmed.startsWith(QStringLiteral("- [x]")) || trimmed.startsWith(QStringLiteral("- [X]"));
    if (ticked || trimmed.startsWith(QStringLiteral("- [ ]"))) {
        row.kind = Kind::todo;
        row.text = inlineText(trimSpacesAndTabs(trimmed.mid(5)));
        // The task's line as split by taskParts() is what the store is asked with here, and
        // toggleTask() builds its key from the same split, so both reach the same task.
        const std::optional<MinutesFormatter::Task> parts = MinutesFormatter::taskParts(trimmed);
        const std::optional<ActionStatus> status = parts ? statusOf(parts->line) : std::nullopt;
        if (status) {
            row.interactive = true;
            row.status = *status;
            // Done and dismissed tasks are both struck through; the symbol tells them apart.
            row.struck = *status != ActionStatus::open;
            switch (*status) {
            case ActionStatus::done: row.symbol = QStringLiteral("checkmark.square.fill"); break;
            case ActionStatus::dismissed: row.symbol = QStringLiteral("minus.square"); break;
            case ActionStatus::open: row.symbol = QStringLiteral("square"); break;
            }
            row.context = taskContext(parts->line);
        } else {
            // Without a stored status the tick written in the Markdown decides the symbol, and the
            // row stays non-interactive.
            row.symbol = ticked ? QStringLiteral("checkmark.square") : QStringLiteral("square");
        }
        return row;
    }

    // Without a meeting, as in a chat answer, these lines fall through to plain bullets.
    if (inToConfirm && !m_meetingID.isEmpty() && trimmed.startsWith(QStringLiteral("- "))) {
        const QString text = trimmed.mid(2);
        row.kind = Kind::toConfirm;
        row.symbol = QStringLiteral("questionmark.circle");
        row.text = inlineText(text);
        row.context = taskContext(text);
        return row;
    }

    if (trimmed.startsWith(QStringLiteral("- ")) || trimmed.startsWith(QStringLiteral("* "))
        || trimmed.startsWith(QStringLiteral("• "))) {
        row.kind = Kind::bullet;
        row.text = inlineText(trimmed.mid(2));
        return row;
    }

    // The size check keeps a bare "****" out, while "**a**" with its 5 characters passes. The
    // marks are kept because the inline parser turns them into bold.
    if (trimmed.size() > 4 && trimmed.startsWith(QStringLiteral("**")) && trimmed.endsWith(QStringLiteral("**"))) {
        row.kind = Kind::boldLine;
        row.text = inlineText(trimmed);
        return row;
    }

    row.kind = Kind::text;
    row.text = inlineText(trimmed);
    return row;
}

void MarkdownView::rebuild()
{
    std::vector<Row> rows;
    const std::vector<DisplayLine> lines = displayLines(m_markdown);
    rows.reserve(lines.size());
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const DisplayLine& display = lines[size_t(i)];
        // Section titles are compared exactly, in Spanish and in English, since the minutes may be
        // in either language.
        const bool inToConfirm = display.section == QStringLiteral("Por confirmar")
            || display.section == QStringLiteral("To confirm");
        Row row = line(trimSpacesAndTabs(display.line), inToConfirm);
        row.id = lineID(i);
        // Measured on the raw line, because the trimmed one passed to line() has lost its
        // indentation.
        row.indented = leadingSpaces(display.line) >= 2;
        row.current = !m_currentID.isEmpty() && m_currentID == row.id;
        rows.push_back(std::move(row));
    }
    // The rows are replaced as a whole before the signal, so listeners see a complete list.
    // References into the old rows are invalid from here on.
    m_rows = std::move(rows);
    emit rowsChanged();
}

QVariantList MarkdownView::rowsForDrawing() const
{
    QVariantList list;
    list.reserve(qsizetype(m_rows.size()));
    for (const Row& row : m_rows) {
        QVariantMap map;
        map[QStringLiteral("id")] = row.id;
        map[QStringLiteral("kind")] = kindName(row.kind);
        map[QStringLiteral("indented")] = row.indented;
        map[QStringLiteral("current")] = row.current;
        // A copy, so that striking the runs for drawing leaves the stored row as it is.
        InlineText text = row.text;
        if (row.struck) {
            for (InlineRun& run : text.runs)
                run.strike = true;
        }
        map[QStringLiteral("html")] = text.richText();
        map[QStringLiteral("title")] = row.title;
        map[QStringLiteral("copied")] = row.copied;
        map[QStringLiteral("symbol")] = row.symbol;
        map[QStringLiteral("interactive")] = row.interactive;
        map[QStringLiteral("status")] = actionStatusText(row.status);
        map[QStringLiteral("struck")] = row.struck;
        map[QStringLiteral("hasContext")] = row.context.has_value();
        map[QStringLiteral("contextText")] = row.context ? row.context->text : QString();
        // Tests whether a time is present, not its value: a moment at 0.0 seconds still gets its
        // link.
        map[QStringLiteral("showMomentLink")] = row.context && row.context->at && m_momentsEnabled;
        list.push_back(map);
    }
    return list;
}

// Positions outside the current rows are ignored. The next status and the key are worked out
// before the store is called, as its signal replaces the rows that the reference points into.
void MarkdownView::toggleTask(int position)
{
    if (position < 0 || size_t(position) >= m_rows.size() || !m_tasks)
        return;
    const Row& row = m_rows[size_t(position)];
    if (row.kind != Kind::todo || !row.interactive)
        return;
    const std::optional<MinutesFormatter::Task> parts = MinutesFormatter::taskParts(row.line);
    if (!parts)
        return;
    const ActionStatus next = row.status == ActionStatus::open ? ActionStatus::done : ActionStatus::open;
    // The store's change signal redraws the rows.
    m_tasks->set(next, ActionItem::taskKey(m_meetingID, parts->line));
}

// The sections are split again from the Markdown, and the first one with this title is copied. An
// unknown title copies nothing and shows no check.
void MarkdownView::copySection(const QString& title)
{
    const std::vector<MinutesFormatter::Section> sections = MinutesFormatter::sections(m_markdown);
    const auto found = std::find_if(sections.begin(), sections.end(),
                                     [&](const MinutesFormatter::Section& s) { return s.title == title; });
    if (found == sections.end())
        return;
    if (m_pasteboard)
        MinutesFormatter::copy({*found}, false, *m_pasteboard);
    else
        MinutesFormatter::copy({*found}, false);
    // Must be set before the rebuild below, which compares it with the heading titles to place the
    // check.
    m_copiedSection = title;
    // One timer per copy, all of one length, so they end in the order of the
    // copies; a timer waits on a monotonic clock.
    m_resets.push_back(title);
    QTimer::singleShot(copyConfirmationMs, this, &MarkdownView::expireCopies);
    rebuild();
}

// Copies of A at 0 s, B at 1.0 s and A at 1.2 s queue A, B, A. At 1.5 s the first A leaves, but
// another A is queued, so the check stays; at 2.5 s B is no longer the one shown; at 2.7 s the
// last A clears it.
void MarkdownView::expireCopies()
{
    if (m_resets.empty())
        return;
    const QString title = m_resets.front();
    m_resets.pop_front();
    // Only the copy still shown is cleared, and only by its own last copy: a
    // later copy keeps its check for its own 1.5 s.
    if (m_copiedSection != title || std::ranges::find(m_resets, title) != m_resets.end())
        return;
    m_copiedSection.reset();
    rebuild();
}

void MarkdownView::resolve(int position, bool accept)
{
    if (position < 0 || size_t(position) >= m_rows.size())
        return;
    const Row& row = m_rows[size_t(position)];
    if (row.kind != Kind::toConfirm || !m_resolve)
        return;
    // Copies: the call may change the minutes and so the rows.
    const QString line = row.line;
    const QString meetingID = m_meetingID;
    m_resolve(line, meetingID, accept);
}

void MarkdownView::openMoment(int position)
{
    if (position < 0 || size_t(position) >= m_rows.size() || !m_momentsEnabled)
        return;
    const Row& row = m_rows[size_t(position)];
    if (!row.context || !row.context->at)
        return;
    // Taken out of the row first, since a handler of the signal may cause a rebuild. The callback
    // can be empty even here, when the links were enabled through the property.
    const double at = *row.context->at;
    emit momentRequested(at);
    if (m_showMoment)
        m_showMoment(at);
}

} // namespace kavu
