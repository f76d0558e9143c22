/*
 * Turns an exception into text for the user. Known error types are tried one by one: some carry
 * their own message, while transport and format errors are given one here. Whatever matches none
 * of them is logged raw and shown as a general sentence.
 */
#include "model/ErrorText.h"

#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "foundation/NetworkErrorText.h"

#include "model/MeetingTranscription.h"
#include "summaries/ClaudeClient.h"
#include "summaries/LocalLLMKit/LocalLLM.h"
#include "summaries/Summarizer.h"
#include "summaries/SummaryError.h"

namespace kavu {

namespace {

// Text a library or the system wrote, in English and meaning little to the
// user: it goes to the log, and the user reads that something went wrong.
QString unexpected(const QString& raw)
{
    logWarning(QStringLiteral("error inesperado: %1").arg(raw));
    return kavu::tr("Ocurrió un error inesperado.");
}

} // namespace

QString errorText(const std::exception& error)
{
    // A dynamic_cast on a pointer gives null when the type does not match, so control falls
    // through to the next test.
    if (const auto* summary = dynamic_cast<const SummaryError*>(&error))
        return summary->message();
    if (const auto* transport = dynamic_cast<const CloudTransportError*>(&error))
        return ErrorText::network(transport->code(), transport->description(), QStringLiteral("nube"));
    if (const auto* format = dynamic_cast<const CloudReplyFormatError*>(&error)) {
        // The description goes to the log alone; the user reads the fixed sentence below.
        logWarning(QStringLiteral("la respuesta de la nube no se pudo leer: %1").arg(format->description()));
        return kavu::tr("Respuesta inesperada del servicio de resúmenes.");
    }
    if (const auto* download = dynamic_cast<const LocalModelDownloadError*>(&error))
        return download->message();
    if (const auto* local = dynamic_cast<const LocalLLMError*>(&error))
        return local->message();
    if (const auto* transcription = dynamic_cast<const TranscriptionFailure*>(&error))
        return transcription->message();
    return unexpected(QString::fromUtf8(error.what()));
}

QString errorText(std::exception_ptr error)
{
    // An exception_ptr cannot be inspected directly, so it is rethrown and caught by reference,
    // which keeps the dynamic type the casts above rely on. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        // Reached by thrown values not derived from std::exception, which have no what() to log.
        return unexpected(QStringLiteral("una excepción sin texto"));
    }
}

} // namespace kavu
