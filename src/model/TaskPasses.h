#pragma once

#include "records/ActionItem.h"
#include "records/Meeting.h"
#include "records/TranscriptSegment.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace kavu {

class TaskStore;

// What the two cloud passes over the minutes' to-dos send and how their
// replies are read: which to-dos are one commitment written twice, and one
// sentence of context per to-do. Pure; the model makes the calls.
class TaskPasses {
public:
    TaskPasses() = delete;

    static constexpr int maxTokens = 8000;
    static constexpr qint64 linkWindowSeconds = 1209600; // 14 days
    static constexpr std::size_t maxLinkItems = 150;
    static constexpr qsizetype transcriptLimit = 300000;
    static QString modelName() { return QStringLiteral("claude-haiku-5-5"); }

    struct Prompt {
        QString system;
        QString user;
    };

    // Two to-do keys in ascending order joined by "⇄".
    static QString pairKey(const QString& a, const QString& b);

    // The pair keys of every group of the reply's {"same": [[i, j], ...]};
    // with `requireOneOf`, only groups holding one of those keys.
    static QSet<QString> samePairs(const QString& reply, const std::vector<ActionItem>& items,
                                   const std::optional<QSet<QString>>& requireOneOf);
    // The reply's {"items": [{"i", "context", "at"}]} keyed by the to-do
    // texts' context keys.
    static std::map<QString, TaskContext> taskContexts(const QString& reply, const QStringList& texts);

    // The open to-dos of the meetings and the user's own to-dos within 14
    // days of `anchor`, newest first, at most 150.
    static std::vector<ActionItem> linkItems(const std::vector<Meeting>& meetings, const TaskStore& tasks,
                                             const QString& userName, const QDateTime& anchor);
    static Prompt linksPrompt(const std::vector<ActionItem>& items, const std::optional<QString>& around);

    // The to-do texts of the minutes, to-confirm bullets included, each
    // context key once.
    static QStringList contextTexts(const QString& minutes);
    // The transcript as "[seconds] label: text" lines, cut after the line
    // that crosses 300,000 characters.
    static QString transcriptMaterial(const Meeting& meeting);
    static Prompt contextPrompt(const QStringList& texts, const Meeting& meeting);
};

} // namespace kavu
