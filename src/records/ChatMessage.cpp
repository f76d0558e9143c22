/*
 * Converts chat messages to JSON and reads them back leniently. Role and text decide whether a
 * message is accepted at all; every other field falls back to a default, so damage there does not
 * lose the message. The caller supplies the load time, which stands in for a date that cannot be
 * read.
 */
#include "ChatMessage.h"

#include "foundation/IsoDate.h"
#include "records/AddedTask.h"
#include "records/StoreFile.h"

#include <QJsonArray>

namespace kavu {

QString chatRoleText(ChatMessage::Role role)
{
    return role == ChatMessage::Role::assistant ? QStringLiteral("assistant") : QStringLiteral("user");
}

QJsonObject ChatMessage::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("role"), chatRoleText(role)},
        {QStringLiteral("text"), text},
        {QStringLiteral("date"), formatIsoDate(date)},
        {QStringLiteral("isError"), isError},
    };
    // Usage and sources get a key only when set; a set but empty source list is still written, as
    // [].
    if (usage)
        o.insert(QStringLiteral("usage"), usage->toJson());
    if (sources) {
        QJsonArray list;
        for (const QString& source : *sources)
            list.append(source);
        o.insert(QStringLiteral("sources"), list);
    }
    return o;
}

std::optional<ChatMessage> ChatMessage::fromJson(const QJsonValue& value, const QDateTime& loadedAt)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue role = o.value(QStringLiteral("role"));
    const QJsonValue text = o.value(QStringLiteral("text"));
    if (!text.isString() || !role.isString())
        return std::nullopt;

    ChatMessage m;
    // The match is exact: "User" or any unknown role rejects the message instead of guessing who
    // spoke.
    if (role.toString() == u"user")
        m.role = Role::user;
    else if (role.toString() == u"assistant")
        m.role = Role::assistant;
    else
        return std::nullopt;
    m.text = text.toString();

    const QJsonValue id = o.value(QStringLiteral("id"));
    // Otherwise `m` keeps the random id it was created with, so such a message gets a different id
    // at each load.
    if (const auto parsed = id.isString() ? uuidFromText(id.toString()) : std::nullopt)
        m.id = *parsed;
    const QJsonValue date = o.value(QStringLiteral("date"));
    m.date = (date.isString() ? parseStoredDate(date.toString()) : std::nullopt).value_or(loadedAt);
    if (auto usage = ClaudeUsage::fromJson(o.value(QStringLiteral("usage"))))
        m.usage = *usage;
    m.isError = o.value(QStringLiteral("isError")).toBool(false);
    if (const QJsonValue sources = o.value(QStringLiteral("sources")); sources.isArray()) {
        std::vector<QString> list;
        bool ok = true;
        for (const QJsonValue source : sources.toArray()) {
            ok = ok && source.isString();
            list.push_back(source.toString());
        }
        // All or nothing: ["a", 3] leaves `sources` unset rather than keeping "a" and an empty
        // string for the 3.
        if (ok)
            m.sources = std::move(list);
    }
    return m;
}

} // namespace kavu
