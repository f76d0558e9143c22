/*
 * Converts the verdict on a summary to JSON and back, and gives each issue its stored name and its
 * title. toJson writes issues by rawValue, and reading finds them again through issueFromRawValue,
 * which searches allIssues. Both fromJson overloads share one template, so the two JSON value
 * types follow the same fallbacks.
 */
#include "SummaryFeedback.h"

#include "foundation/AppLanguage.h"
#include "foundation/IsoDate.h"

#include <QJsonArray>

namespace kavu {

const std::vector<SummaryFeedback::Issue>& SummaryFeedback::allIssues()
{
    // issueFromRawValue knows just the issues listed here. A new enum value missing from this list
    // would still be written by toJson but dropped on reading.
    static const std::vector<Issue> all = {Issue::missingItem, Issue::wrongOwner, Issue::invented,
                                           Issue::wrongSpeaker, Issue::tooLong, Issue::wrongTemplate};
    return all;
}

QString SummaryFeedback::rawValue(Rating rating)
{
    return rating == Rating::good ? QStringLiteral("good") : QStringLiteral("bad");
}

// These names are the stored form: renaming one makes issues already saved under the old name
// unreadable.
QString SummaryFeedback::rawValue(Issue issue)
{
    switch (issue) {
    case Issue::missingItem: return QStringLiteral("missingItem");
    case Issue::wrongOwner: return QStringLiteral("wrongOwner");
    case Issue::invented: return QStringLiteral("invented");
    case Issue::wrongSpeaker: return QStringLiteral("wrongSpeaker");
    case Issue::tooLong: return QStringLiteral("tooLong");
    case Issue::wrongTemplate: return QStringLiteral("wrongTemplate");
    }
    // Reached just for a value outside the enum.
    return {};
}

std::optional<SummaryFeedback::Issue> SummaryFeedback::issueFromRawValue(const QString& text)
{
    for (Issue issue : allIssues()) {
        if (rawValue(issue) == text)
            return issue;
    }
    return std::nullopt;
}

QString SummaryFeedback::title(Issue issue)
{
    switch (issue) {
    case Issue::missingItem: return tr("Faltó una tarea o un tema");
    case Issue::wrongOwner: return tr("Tarea asignada a la persona equivocada");
    case Issue::invented: return tr("Inventó algo que no se dijo");
    case Issue::wrongSpeaker: return tr("Confundió quién dijo qué");
    case Issue::tooLong: return tr("Demasiado largo");
    case Issue::wrongTemplate: return tr("Tipo de reunión equivocado");
    }
    return {};
}

QJsonObject SummaryFeedback::toJson() const
{
    QJsonArray issueArray;
    for (Issue issue : issues)
        issueArray.append(rawValue(issue));
    QJsonObject o{
        {QStringLiteral("rating"), rawValue(rating)},
        {QStringLiteral("issues"), issueArray},
        {QStringLiteral("comment"), comment},
        {QStringLiteral("date"), formatIsoDate(date)},
    };
    // Without a model the key is left out, and its absence reads back as no model.
    if (model)
        o.insert(QStringLiteral("model"), *model);
    return o;
}

template <class Value>
static JsonResult<SummaryFeedback> readSummaryFeedback(const Value& value, const QDateTime& now)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("summary feedback: expected an object, found %1").arg(describeJson(value))});
    const auto o = value.toObject();
    SummaryFeedback f;
    const Value rating = o.value(QStringLiteral("rating"));
    // Anything but the exact string "good" counts as bad, including a missing rating, a number or
    // "Good".
    f.rating = rating.isString() && rating.toString() == u"good" ? SummaryFeedback::Rating::good
                                                                 : SummaryFeedback::Rating::bad;

    const Value issueValue = o.value(QStringLiteral("issues"));
    if (issueValue.isArray()) {
        std::vector<SummaryFeedback::Issue> read;
        // A wrong type spoils the whole list, an unknown name just itself: ["tooLong", "other"]
        // gives tooLong, while ["tooLong", 3] gives no issues. Order and duplicates are kept.
        bool allStrings = true;
        for (const Value element : issueValue.toArray()) {
            if (!element.isString()) {
                allStrings = false;
                break;
            }
            if (auto issue = SummaryFeedback::issueFromRawValue(element.toString()))
                read.push_back(*issue);
        }
        if (allStrings)
            f.issues = std::move(read);
    }

    f.comment = o.value(QStringLiteral("comment")).toString();
    const Value dateValue = o.value(QStringLiteral("date"));
    const auto date = dateValue.isString() ? parseIsoDate(dateValue.toString()) : std::nullopt;
    // Covers a missing date, one that is no string and one that does not parse. Such feedback gets
    // a new date at each reading until it is stored again.
    f.date = date.value_or(now);
    if (const Value m = o.value(QStringLiteral("model")); m.isString())
        f.model = m.toString();
    return f;
}

JsonResult<SummaryFeedback> SummaryFeedback::fromJson(const QJsonValue& value, const QDateTime& now)
{
    return readSummaryFeedback(value, now);
}

JsonResult<SummaryFeedback> SummaryFeedback::fromJson(const SimdJsonValue& value, const QDateTime& now)
{
    return readSummaryFeedback(value, now);
}

} // namespace kavu
