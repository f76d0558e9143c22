#pragma once

#include "foundation/Clock.h"
#include "records/ActionItem.h"
#include "ui/library/InlineText.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kavu {

class MeetingStore;
class Pasteboard;
class TaskStore;

// The view model of Markdown text drawn line by line: minutes of a meeting
// (with a meeting identifier: live to-do boxes, to-confirm items, context
// lines) or a chat answer (text only). Every rule of what a line shows lives
// here; MarkdownView.qml only lays the rows out.
class MarkdownView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY inputChanged)
    Q_PROPERTY(QString meetingID READ meetingID WRITE setMeetingID NOTIFY inputChanged)
    Q_PROPERTY(QString highlight READ highlight WRITE setHighlight NOTIFY inputChanged)
    Q_PROPERTY(QString currentID READ currentID WRITE setCurrentID NOTIFY inputChanged)
    Q_PROPERTY(bool momentsEnabled READ momentsEnabled WRITE setMomentsEnabled NOTIFY inputChanged)
    Q_PROPERTY(QString copiedSection READ copiedSection NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rowsForDrawing NOTIFY rowsChanged)

public:
    // A (section, line) pair: the title of the section the line belongs to
    // (empty when none) and the raw line.
    struct DisplayLine {
        QString section;
        QString line;
        friend bool operator==(const DisplayLine&, const DisplayLine&) = default;
    };

    enum class Kind { empty, heading, todo, toConfirm, bullet, boldLine, text };

    struct Context {
        QString text;
        std::optional<double> at; // shown as a link only when moments are enabled
    };

    // What one display line draws.
    struct Row {
        QString id; // "summary-line-" and the position
        Kind kind = Kind::empty;
        bool indented = false; // 22 points
        bool current = false;  // the find bar's current match
        InlineText text;       // the line's text after its marker
        QString title;         // heading: the section title its copy button copies
        bool copied = false;   // heading: the check shows
        QString symbol;        // to-do and to-confirm: the symbol name
        bool interactive = false;
        ActionStatus status = ActionStatus::open;
        bool struck = false;
        std::optional<Context> context;
        QString line; // the trimmed raw line
    };

    using ResolveTentative = std::function<void(const QString& line, const QString& meetingID, bool accept)>;

    // `tasks` and `store` may be null (a chat answer needs neither); without
    // a pasteboard the process-wide one is used.
    explicit MarkdownView(TaskStore* tasks = nullptr, MeetingStore* store = nullptr,
                          Pasteboard* pasteboard = nullptr, QObject* parent = nullptr);

    static std::vector<DisplayLine> displayLines(const QString& markdown);
    // The text a display line draws: its Markdown marks and the heading,
    // bullet and box prefixes gone. The find bar counts matches in this.
    static QString drawnText(const QString& line);
    static QString lineID(qsizetype position);

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString& markdown);
    QString meetingID() const { return m_meetingID; }
    void setMeetingID(const QString& meetingID); // empty: none
    QString highlight() const { return m_highlight; }
    void setHighlight(const QString& query);
    QString currentID() const { return m_currentID; }
    void setCurrentID(const QString& id); // empty: none
    bool momentsEnabled() const { return m_momentsEnabled; }
    void setMomentsEnabled(bool enabled);
    QString copiedSection() const { return m_copiedSection.value_or(QString()); }
    bool hasCopiedSection() const { return m_copiedSection.has_value(); }

    // Jumps to a moment of the transcript; also enables the links.
    void setShowMoment(std::function<void(double)> showMoment);
    // Accepts or drops a to-confirm item (the application model's action).
    void setResolveTentative(ResolveTentative resolve) { m_resolve = std::move(resolve); }

    const std::vector<Row>& rows() const { return m_rows; }
    QVariantList rowsForDrawing() const;

    // One trimmed line, in or out of the to-confirm section.
    Row line(const QString& trimmed, bool inToConfirm) const;
    InlineText inlineText(const QString& text) const;
    std::optional<Context> taskContext(const QString& taskText) const;

    // A click on the box of the to-do at `position`: open becomes done,
    // anything else open.
    Q_INVOKABLE void toggleTask(int position);
    // The copy button of the heading titled `title`.
    Q_INVOKABLE void copySection(const QString& title);
    // A button of the to-confirm item at `position`.
    Q_INVOKABLE void resolve(int position, bool accept);
    // "Ver en la transcripción" under the line at `position`.
    Q_INVOKABLE void openMoment(int position);

    // The oldest copy's 1.5 s are over: its check goes unless a later copy
    // showed it again. Its timer calls it; tests call it in its place.
    void expireCopies();

signals:
    void inputChanged();
    void rowsChanged();
    void momentRequested(double seconds);

private:
    void rebuild();
    std::optional<ActionStatus> statusOf(const QString& taskText) const;

    QPointer<TaskStore> m_tasks;
    QPointer<MeetingStore> m_store;
    Pasteboard* m_pasteboard;
    QString m_markdown;
    QString m_meetingID;
    QString m_highlight;
    QString m_currentID;
    bool m_momentsEnabled = false;
    std::function<void(double)> m_showMoment;
    ResolveTentative m_resolve;
    std::optional<QString> m_copiedSection;
    std::deque<QString> m_resets; // titles of the copies whose check still runs, oldest first
    std::vector<Row> m_rows;
};

} // namespace kavu
