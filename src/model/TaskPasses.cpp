/*
 * Builds the prompts for two model passes over to-dos and reads the replies back into data, with
 * list positions as the only link between the two. linksPrompt numbers the to-dos that linkItems
 * picked, and samePairs takes the numbers in the reply as positions in that vector; contextPrompt
 * and taskContexts do the same with the texts from contextTexts. The caller must therefore give
 * the reader the same list, in the same order, that the prompt was built from. Nothing is kept
 * between calls, and an unusable reply gives an empty result, not an error.
 */
#include "model/TaskPasses.h"

#include "model/DayMonth.h"
#include "records/TaskGrouping.h"
#include "records/TaskStore.h"
#include "summaries/MinutesFormatter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace kavu {

namespace {

// The reply from its first "{" to its last "}"; nothing when there is none.
std::optional<QJsonObject> jsonObject(const QString& reply)
{
    // A model may put prose or a code fence around its JSON; cutting at the outer braces drops
    // both. A stray brace in that prose ends up inside the cut, so parsing fails and the caller
    // gets nothing.
    const qsizetype first = reply.indexOf(u'{');
    const qsizetype last = reply.lastIndexOf(u'}');
    if (first < 0 || last < 0 || last < first)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(reply.mid(first, last - first + 1).toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// A JSON number that is a whole number.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 9.0e15 lies just under 2^53, so an accepted double holds its integer exactly and the cast to
    // qint64 can't overflow. 2.0 passes as 2; 2.5 is refused.
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

QString trimmedSpacesTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

bool isOpen(const TaskStore& tasks, const ActionItem& item)
{
    return tasks.status(item.key) == ActionStatus::open;
}

} // namespace

QString TaskPasses::pairKey(const QString& a, const QString& b)
{
    return TaskGrouping::pairKey(a, b);
}

// Reads the groups twice: the first loop checks the shape of the whole reply before the second
// makes a pair, so one malformed group discards everything. An index outside the list is milder
// and is only skipped.
QSet<QString> TaskPasses::samePairs(const QString& reply, const std::vector<ActionItem>& items,
                                    const std::optional<QSet<QString>>& requireOneOf)
{
    QSet<QString> pairs;
    const auto object = jsonObject(reply);
    if (!object || !object->value(QStringLiteral("same")).isArray())
        return pairs;
    const QJsonArray groups = object->value(QStringLiteral("same")).toArray();
    // Every group must be a list of whole numbers, or the reply is unusable.
    for (const QJsonValue& group : groups) {
        if (!group.isArray())
            return {};
        for (const QJsonValue& number : group.toArray())
            if (!wholeNumber(number))
                return {};
    }
    for (const QJsonValue& group : groups) {
        QStringList keys;
        for (const QJsonValue& value : group.toArray()) {
            const qint64 index = *wholeNumber(value);
            if (index < 0 || index >= static_cast<qint64>(items.size()))
                continue;
            const QString& key = items[static_cast<std::size_t>(index)].key;
            // Different numbers can lead to the same key, and a number may be repeated. Counting
            // each key once makes [3, 3] a group of one, which the size check below drops.
            if (!keys.contains(key))
                keys.append(key);
        }
        if (keys.size() < 2)
            continue;
        // The filter judges the group, not each pair. With keys a, b, c and only a required, the
        // pair b and c is recorded too, since all three are said to be one commitment.
        if (requireOneOf && std::none_of(keys.cbegin(), keys.cend(), [&](const QString& key) {
                return requireOneOf->contains(key);
            }))
            continue;
        // Links every key with every later one: a group of three gives three pairs, a group of
        // four gives six. The set absorbs a pair that a second group repeats.
        for (qsizetype i = 0; i < keys.size(); ++i)
            for (qsizetype j = i + 1; j < keys.size(); ++j)
                pairs.insert(pairKey(keys[i], keys[j]));
    }
    return pairs;
}

std::map<QString, TaskContext> TaskPasses::taskContexts(const QString& reply, const QStringList& texts)
{
    std::map<QString, TaskContext> contexts;
    const auto object = jsonObject(reply);
    if (!object || !object->value(QStringLiteral("items")).isArray())
        return contexts;
    const QJsonArray items = object->value(QStringLiteral("items")).toArray();
    // An entry that isn't an object voids the whole reply, while an object with a bad number or an
    // empty context loses only itself in the loop below.
    if (std::any_of(items.begin(), items.end(), [](const QJsonValue& item) { return !item.isObject(); }))
        return contexts;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const auto index = wholeNumber(item.value(QStringLiteral("i")));
        if (!index || *index < 0 || *index >= texts.size())
            continue;
        const QJsonValue contextValue = item.value(QStringLiteral("context"));
        if (!contextValue.isString())
            continue;
        const QString context = contextValue.toString().trimmed();
        if (context.isEmpty())
            continue;
        TaskContext entry;
        entry.context = context.left(300);
        const QJsonValue at = item.value(QStringLiteral("at"));
        // The prompt allows null here when the moment is unclear; the sentence is then kept and
        // `at` stays as TaskContext sets it. The number is not compared with the transcript's
        // length.
        if (at.isDouble() && std::isfinite(at.toDouble()))
            entry.at = at.toDouble();
        // Keyed by the to-do's text, not its number, so the result can be used without the list.
        // If the reply gives the same to-do twice, the later entry wins.
        contexts[TaskContext::key(texts[static_cast<qsizetype>(*index)])] = entry;
    }
    return contexts;
}

std::vector<ActionItem> TaskPasses::linkItems(const std::vector<Meeting>& meetings, const TaskStore& tasks,
                                              const QString& userName, const QDateTime& anchor)
{
    // The window reaches both ways from the anchor, so later meetings count as well, and a
    // distance of exactly 14 days is still inside.
    const auto near = [&](const QDateTime& date) {
        return std::abs(date.secsTo(anchor)) <= linkWindowSeconds;
    };
    std::vector<Meeting> around;
    for (const Meeting& meeting : meetings)
        if (near(meeting.startedAt))
            around.push_back(meeting);
    std::vector<ActionItem> items = ActionItem::extract(around, userName);
    for (const ActionItem& own : tasks.ownItems(userName))
        if (near(own.meetingDate))
            items.push_back(own);
    // Closed to-dos go before the cut to maxLinkItems; otherwise they would take places that open
    // ones need.
    std::erase_if(items, [&](const ActionItem& item) { return !isOpen(tasks, item); });
    // A stable sort keeps to-dos of the same date in the order they were gathered, so equal input
    // gives equal numbering. Newest first also means that the resize below drops the oldest.
    std::stable_sort(items.begin(), items.end(),
                     [](const ActionItem& a, const ActionItem& b) { return a.meetingDate > b.meetingDate; });
    if (items.size() > maxLinkItems)
        items.resize(maxLinkItems);
    return items;
}

TaskPasses::Prompt TaskPasses::linksPrompt(const std::vector<ActionItem>& items,
                                           const std::optional<QString>& around)
{
    // The prompt is in English, so its dates are too, whatever language the app uses.
    const QLocale english(QLocale::English);
    QStringList lines;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ActionItem& item = items[i];
        QString line = u'[' + QString::number(i) + u']';
        // This mark is what the "marked NEW" sentence in the system text refers to; both depend on
        // `around`, so they must change together.
        if (around && item.meetingID == *around)
            line += QStringLiteral(" NEW");
        line += u' ' + item.text + QStringLiteral(" — owner: ") + item.owner.value_or(QStringLiteral("none"));
        const QString source = item.meetingID.isEmpty()
            ? QStringLiteral("added by the user")
            : item.meetingTitle + QStringLiteral(", ") + dayMonth(item.meetingDate, english);
        line += QStringLiteral(" (") + source + u')';
        lines.append(line);
    }
    QString system = QStringLiteral(
        "You find to-dos that are the same commitment written twice, usually in two different meetings. "
        "Same means the same person has to do the same action about the same thing, so doing one finishes "
        "the other. Names can be written differently (\"Tomás\" and \"Tomás Vidal\", \"Yo\" and the user's "
        "name). A different topic, recipient, deliverable or date makes them different: \"Talk to Rosa about "
        "the budget\" and \"Talk to Rosa about hiring\" are two to-dos. Be conservative: when unsure, leave "
        "them apart.\n");
    if (around)
        system += QStringLiteral("Only report groups that include at least one task marked NEW.");
    system += QStringLiteral("\nReply with JSON only, no prose: {\"same\": [[i, j], [k, l, m]]} using the numbers "
                             "in brackets; {\"same\": []} when there are none.");
    return {system, lines.join(u'\n')};
}

QStringList TaskPasses::contextTexts(const QString& minutes)
{
    QStringList texts;
    QSet<QString> keys;
    // The first wording of a key wins. Duplicates would be asked about twice and then fall on one
    // entry in taskContexts, which uses the same key.
    const auto add = [&](const QString& text) {
        const QString key = TaskContext::key(text);
        if (!keys.contains(key)) {
            keys.insert(key);
            texts.append(text);
        }
    };
    // Holds from a to-confirm heading until the next heading of any title, so it must be updated
    // before the bullets below are judged.
    bool toConfirm = false;
    static const QStringList boxes = {QStringLiteral("- [ ]"), QStringLiteral("- [x]"), QStringLiteral("- [X]")};
    for (const QString& raw : minutesLines(minutes)) {
        const QString line = trimmedSpacesTabs(raw);
        if (const auto title = MinutesFormatter::headingTitle(line)) {
            toConfirm = *title == QStringLiteral("Por confirmar") || *title == QStringLiteral("To confirm");
            continue;
        }
        if (MinutesFormatter::parseTask(line)) {
            // Looks past the checkbox only to find out whether any text follows: a bare "- [ ]" is
            // skipped. The text itself is cut from the full line further down.
            QString rest = line;
            for (const QString& box : boxes)
                if (rest.startsWith(box)) {
                    rest = rest.mid(box.size());
                    break;
                }
            if (rest.trimmed().isEmpty())
                continue;
            // Takes what follows the first "]", which closes the checkbox, so brackets later in
            // the text survive: "- [ ] Call Ana [urgent]" gives "Call Ana [urgent]".
            add(trimmedSpacesTabs(line.mid(line.indexOf(u']') + 1)));
            continue;
        }
        // A bullet without a checkbox is a to-do only under a to-confirm heading; elsewhere it is
        // ordinary minutes text.
        if (toConfirm && line.startsWith(QStringLiteral("- ")))
            add(line.mid(2));
    }
    return texts;
}

QString TaskPasses::transcriptMaterial(const Meeting& meeting)
{
    QString material;
    for (const TranscriptSegment& segment : meeting.transcript) {
        // Tested before a line is added, so a line is never split and the result may pass the
        // limit by the length of the last one.
        if (material.size() > transcriptLimit)
            break;
        // The start loses its fraction: a segment at 12.9 s is shown as [12]. The model is asked
        // to give this number back as `at`, so that value is precise to the second at best.
        material += u'[' + QString::number(static_cast<qint64>(segment.start)) + QStringLiteral("] ")
            + meeting.displayLabel(segment.speaker) + QStringLiteral(": ") + segment.text + u'\n';
    }
    return material;
}

TaskPasses::Prompt TaskPasses::contextPrompt(const QStringList& texts, const Meeting& meeting)
{
    // The minutes' own heading tells their language, so the context matches the text it is shown
    // with. Without a summary, or with any other heading, Spanish is used.
    const QString language = meeting.summary.value_or(QString()).contains(QStringLiteral("## Summary"))
        ? QStringLiteral("English")
        : QStringLiteral("Spanish");
    const QString system =
        QStringLiteral("For each numbered to-do from a meeting's minutes, write one short sentence of context "
                       "taken from the transcript: why it came up or what it's about, with any date or detail "
                       "that was said. Don't repeat the to-do itself and don't invent anything. Write it in ")
        + language
        + QStringLiteral(". Also give \"at\": the number in brackets of the transcript line where it was asked "
                         "for or agreed (null if unclear).\nReply with JSON only: {\"items\": [{\"i\": 0, "
                         "\"context\": \"...\", \"at\": 123}]}");
    QStringList lines;
    for (qsizetype i = 0; i < texts.size(); ++i)
        lines.append(u'[' + QString::number(i) + QStringLiteral("] ") + texts[i]);
    const QString user = QStringLiteral("TO-DOS:\n") + lines.join(u'\n')
        + QStringLiteral("\n\nTRANSCRIPT (seconds in brackets):\n") + transcriptMaterial(meeting);
    return {system, user};
}

} // namespace kavu
