#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kavu {

// A drafted follow-up to the other participants of a meeting.
struct FollowUp {
    enum class Format { email, message };

    QString subject; // empty for a chat message
    QString body;
    bool isCloud = false;
    // Set by the caller when this local draft stands in for a failed cloud one.
    bool cloudFailed = false;

    friend bool operator==(const FollowUp&, const FollowUp&) = default;

    // What is copied or shared: the subject, a blank line and the body for
    // an e-mail with a subject; the body alone otherwise.
    QString text(Format format) const;

    static const std::vector<Format>& allFormats();
    // "email" or "message".
    static QString rawValue(Format format);
    static std::optional<Format> formatFromRawValue(const QString& text);
};

} // namespace kavu
