// Network and file failures become a few words in the interface language;
// the raw English text of Qt and the C library goes to the log only.
#include "foundation/AppLanguage.h"
#include "foundation/NetworkErrorText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kavu;
using Cause = ErrorText::Cause;

namespace {

// A Qt message handler is a plain function and carries no state, so what it receives goes into
// this shared list.
QStringList logged;

// Keeps the text only, and does not pass it on to the handler it replaces.
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

// Collects the messages logged during its own lifetime. Two alive at once would share one list,
// and the inner one would empty it for the outer.
struct Captured {
    Captured() { previous = qInstallMessageHandler(keepMessage); logged.clear(); }
    // Restores the handler also when a failed ASSERT leaves the test early.
    ~Captured() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

// Puts a language in force for a scope; the value is set first, and then the translator is
// installed for it.
struct Language {
    explicit Language(AppLanguage::Value value)
    {
        AppLanguage::setCurrent(value);
        AppLanguage::installTranslator();
    }
    // Goes back to Spanish, whatever was in force before. The next round of the loops below
    // compares Spanish texts before it makes its own Language, so it relies on this.
    ~Language()
    {
        AppLanguage::setCurrent(AppLanguage::spanish);
        AppLanguage::installTranslator();
    }
};

} // namespace

TEST(ErrorText, NetworkFailuresByCause)
{
    struct Case {
        QNetworkReply::NetworkError code;
        Cause cause;
        const char* spanish;
        const char* english;
    };
    // Several codes may share a cause: an unknown host and a temporary network failure both give
    // noConnection, with the same words.
    const Case cases[] = {
        {QNetworkReply::HostNotFoundError, Cause::noConnection,
         "No hay conexión a internet o no se encuentra el servidor.",
         "No internet connection, or the server cannot be found."},
        {QNetworkReply::TemporaryNetworkFailureError, Cause::noConnection,
         "No hay conexión a internet o no se encuentra el servidor.",
         "No internet connection, or the server cannot be found."},
        {QNetworkReply::ConnectionRefusedError, Cause::refused, "El servidor rechazó la conexión.",
         "The server refused the connection."},
        {QNetworkReply::TimeoutError, Cause::timedOut, "El servidor tardó demasiado en responder.",
         "The server took too long to answer."},
        {QNetworkReply::RemoteHostClosedError, Cause::connectionLost, "Se cortó la conexión con el servidor.",
         "The connection to the server was cut."},
        {QNetworkReply::SslHandshakeFailedError, Cause::secureConnection,
         "No se pudo establecer una conexión segura con el servidor.",
         "Could not make a secure connection to the server."},
        {QNetworkReply::ProxyNotFoundError, Cause::proxy, "No se pudo conectar a través del proxy.",
         "Could not connect through the proxy."},
        {QNetworkReply::UnknownNetworkError, Cause::network, "No se pudo conectar con el servidor.",
         "Could not reach the server."},
    };
    for (const Case& c : cases) {
        // Names the code in any failure message, since one body serves all the cases.
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(ErrorText::networkCause(c.code), c.cause);
        // Must exist before network() is called, as that call logs. Being made anew each round, it
        // also empties the list, so a size of 1 below means one message for one call.
        Captured log;
        const QString raw = QStringLiteral("Host models.example.invalid not found");
        // The raw text and the context are expected in the log only; the text shown must equal the
        // fixed Spanish sentence, which holds neither.
        const QString shown = ErrorText::network(c.code, raw, QStringLiteral("descarga de prueba"));
        EXPECT_EQ(shown, QString::fromUtf8(c.spanish));
        // Stops here when the list is empty, because logged[0] would then be out of range.
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Kavu: descarga de prueba: "))) << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains(raw));
        // Comes after the Spanish comparison, and lasts until the end of this round.
        Language english(AppLanguage::english);
        EXPECT_EQ(ErrorText::text(c.cause), QString::fromUtf8(c.english));
    }
}

TEST(ErrorText, FileFailuresByErrno)
{
    struct Case {
        int error;
        Cause cause;
        const char* spanish;
        const char* english;
    };
    // ENOENT has no cause of its own and 0 is no error number at all; both fall to the general
    // Cause::file.
    const Case cases[] = {
        {ENOSPC, Cause::diskFull, "No queda espacio en el disco.", "The disk is full."},
        {EDQUOT, Cause::diskFull, "No queda espacio en el disco.", "The disk is full."},
        {EACCES, Cause::permission, "No hay permiso para usar el archivo o la carpeta.",
         "No permission to use the file or folder."},
        {EPERM, Cause::permission, "No hay permiso para usar el archivo o la carpeta.",
         "No permission to use the file or folder."},
        // A read-only disk is no matter of permission: changing one would not help.
        {EROFS, Cause::readOnly, "El disco es de solo lectura.", "The disk is read-only."},
        {EIO, Cause::damagedFile, "El archivo está dañado.", "The file is damaged."},
        {ENOENT, Cause::file, "No se pudo leer o escribir el archivo.", "The file could not be read or written."},
        {0, Cause::file, "No se pudo leer o escribir el archivo.", "The file could not be read or written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ErrorText::fileCause(c.error), c.cause);
        Captured log;
        // The same raw text goes with every number, even where it does not fit: EACCES must still
        // give the permission text, so the cause has to come from the number and not from the
        // words.
        const QString raw = QStringLiteral("No space left on device");
        EXPECT_EQ(ErrorText::file(c.error, raw, QStringLiteral("modelo x.bin")), QString::fromUtf8(c.spanish));
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].contains(raw));
        // From here the same cause must give its English words, without a new failure being
        // reported.
        Language english(AppLanguage::english);
        EXPECT_EQ(ErrorText::text(c.cause), QString::fromUtf8(c.english));
    }
}
