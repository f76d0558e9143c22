/*
 * Keeps a UTF-8 copy of the message, so what() returns a pointer that lasts as long as the
 * exception.
 */
#include "SummaryError.h"

namespace kavu {

SummaryError::SummaryError(QString message, std::optional<ClaudeUsage> usage)
    : m_message(std::move(message)), m_usage(std::move(usage)), m_utf8(m_message.toUtf8())
{
}

} // namespace kavu
