#pragma once

#include "records/ClaudeUsage.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace kavu {

// A failure of the summariser or the cloud client, worded for the user. It
// carries the cloud usage already spent so the caller can still record it.
class SummaryError : public std::exception {
public:
    explicit SummaryError(QString message, std::optional<ClaudeUsage> usage = std::nullopt);

    const QString& message() const { return m_message; }
    const std::optional<ClaudeUsage>& usage() const { return m_usage; }
    QString localizedDescription() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    std::optional<ClaudeUsage> m_usage;
    QByteArray m_utf8;
};

} // namespace kavu
