#include "model/ErrorText.h"

#include "foundation/NetworkErrorText.h"

#include "summaries/ClaudeClient.h"
#include "summaries/Summarizer.h"
#include "summaries/SummaryError.h"

namespace kavu {

QString errorText(const std::exception& error)
{
    if (const auto* summary = dynamic_cast<const SummaryError*>(&error))
        return summary->message();
    if (const auto* transport = dynamic_cast<const CloudTransportError*>(&error))
        return ErrorText::network(transport->code(), transport->description(), QStringLiteral("nube"));
    if (const auto* format = dynamic_cast<const CloudReplyFormatError*>(&error))
        return format->description();
    if (const auto* download = dynamic_cast<const LocalModelDownloadError*>(&error))
        return download->message();
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace kavu
