#pragma once

#include "records/ClaudeUsage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace kavu {

// One turn of a conversation with the cloud model about a series, a
// project or all meetings.
struct ChatMessage {
    enum class Role { user, assistant };

    QUuid id = QUuid::createUuid();
    Role role = Role::user;
    QString text;
    QDateTime date;
    std::optional<ClaudeUsage> usage;
    bool isError = false;
    std::optional<std::vector<QString>> sources; // meetings an all-meetings answer drew on

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;

    QJsonObject toJson() const;
    // "role" and "text" are required; any other member that is missing or
    // unreadable takes its default (a new id, `loadedAt` as the date).
    static std::optional<ChatMessage> fromJson(const QJsonValue& value, const QDateTime& loadedAt);
};

QString chatRoleText(ChatMessage::Role role);

} // namespace kavu
