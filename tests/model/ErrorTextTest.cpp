/*
 * Feeds errorText a table of captured exceptions and compares both what it returns and what it
 * logs. A message handler installed around the loop collects the log in a list that is emptied
 * before each row. The language and its translator are set before the first text is asked for, and
 * again at the end for a check in English.
 */
#include "summaries/LanguageGuard.h"
#include "model/ErrorText.h"

#include "summaries/ClaudeClient.h"
#include "summaries/LocalLLMKit/LocalLLM.h"
#include "summaries/SummaryError.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace kavu;

namespace {

// The handler is a plain function without captures, so the lines live in a static that both it and
// the test can reach.
QStringList& capturedLog()
{
    static QStringList lines;
    return lines;
}

void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedLog().append(message);
}

// Gives a null pointer when the work does not throw. The test asserts on that, so a reply that
// parse accepts by mistake fails there and does not reach errorText.
std::exception_ptr thrownBy(const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

} // namespace

// What the user reads of an error: our own texts as they are; a library's or
// the system's text (English, and meaningless to most) only in the log.
TEST(ErrorText, RawTextsGoToTheLogAndTheUserReadsOneOfOurs)
{
    AppLanguage::setCurrent(AppLanguage::spanish);
    AppLanguage::installTranslator();
    struct Row {
        const char* name;
        std::exception_ptr error;
        QString shown;
        QString logged; // empty: nothing logged
    };
    const QString unexpectedReply = QStringLiteral("Respuesta inesperada del servicio de resúmenes.");
    const QString unexpected = QStringLiteral("Ocurrió un error inesperado.");
    // The integer 42 is not a std::exception and has no text to give, so its log line ends after
    // the colon. The last two rows carry texts of our own, which are shown unchanged and not
    // logged.
    const std::vector<Row> table = {
        {"reply not JSON", thrownBy([] { ClaudeClient::parse("<html>bad gateway</html>"); }), unexpectedReply,
         QStringLiteral("Kavu: la respuesta de la nube no se pudo leer: ")},
        {"negative usage",
         thrownBy([] {
             ClaudeClient::parse(R"({"content": [{"type": "text", "text": "Hola"}], "usage": {"input_tokens": -1}})");
         }),
         unexpectedReply, QStringLiteral("Kavu: la respuesta de la nube no se pudo leer: usage.input_tokens es negativo")},
        {"library text", std::make_exception_ptr(std::runtime_error("basic_string::_M_create")), unexpected,
         QStringLiteral("Kavu: error inesperado: basic_string::_M_create")},
        {"no text at all", std::make_exception_ptr(42), unexpected, QStringLiteral("Kavu: error inesperado: ")},
        {"our summary text", std::make_exception_ptr(SummaryError(QStringLiteral("La transcripción está vacía."))),
         QStringLiteral("La transcripción está vacía."), {}},
        {"our local model text", std::make_exception_ptr(LocalLLMError(QStringLiteral("El modelo local no cargó."))),
         QStringLiteral("El modelo local no cargó."), {}},
    };
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.error);
        capturedLog().clear();
        EXPECT_EQ(errorText(row.error), row.shown);
        if (row.logged.isEmpty()) {
            EXPECT_TRUE(capturedLog().isEmpty()) << capturedLog().join(u'\n').toStdString();
        } else {
            ASSERT_EQ(capturedLog().size(), 1);
            // Only the start is compared, because what follows can be the wording of a library.
            EXPECT_TRUE(capturedLog().first().startsWith(row.logged)) << capturedLog().first().toStdString();
        }
    }
    qInstallMessageHandler(previous);

    test::LanguageGuard english(AppLanguage::english);
    // Installed again after the change of language, so that the texts asked for next come out in
    // English.
    AppLanguage::installTranslator();
    EXPECT_EQ(errorText(std::make_exception_ptr(std::runtime_error("boom"))), "An unexpected error occurred.");
}
