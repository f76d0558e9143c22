/*
 * Turns an error code into one short sentence for the user. networkCause() and fileCause() sort
 * the code into a Cause, and text() holds the sentence for each. network() and file() do both
 * steps, after logging the raw text and the number. No state is kept between calls.
 */
#include "NetworkErrorText.h"

#include "AppLanguage.h"
#include "Log.h"

#include <cerrno>

namespace kavu::ErrorText {

Cause networkCause(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return Cause::noConnection;
    case QNetworkReply::ConnectionRefusedError:
        return Cause::refused;
    case QNetworkReply::TimeoutError:
        return Cause::timedOut;
    case QNetworkReply::RemoteHostClosedError:
        return Cause::connectionLost;
    case QNetworkReply::SslHandshakeFailedError:
        return Cause::secureConnection;
    // A proxy that times out belongs here and not under timedOut, whose sentence would blame the
    // server.
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return Cause::proxy;
    default:
        return Cause::network;
    }
}

// The caller must save errno right after the failure, as later library calls may overwrite it.
// Zero, which names no error, falls to Cause::file like other unlisted values.
Cause fileCause(int errnoValue)
{
    switch (errnoValue) {
    case ENOSPC:
    // A used-up quota and a file over the size limit share the full disk's sentence.
    case EDQUOT:
    case EFBIG:
        return Cause::diskFull;
    case EROFS:
        return Cause::readOnly;
    case EACCES:
    case EPERM:
        return Cause::permission;
    case EIO:
        return Cause::damagedFile;
    default:
        return Cause::file;
    }
}

QString text(Cause cause)
{
    // Without a default the compiler can warn when a new Cause has no sentence here. Cause::file
    // leaves the switch for the general sentence at the end.
    switch (cause) {
    case Cause::noConnection:
        return kavu::tr("No hay conexión a internet o no se encuentra el servidor.");
    case Cause::refused:
        return kavu::tr("El servidor rechazó la conexión.");
    case Cause::timedOut:
        return kavu::tr("El servidor tardó demasiado en responder.");
    case Cause::connectionLost:
        return kavu::tr("Se cortó la conexión con el servidor.");
    case Cause::secureConnection:
        return kavu::tr("No se pudo establecer una conexión segura con el servidor.");
    case Cause::proxy:
        return kavu::tr("No se pudo conectar a través del proxy.");
    case Cause::network:
        return kavu::tr("No se pudo conectar con el servidor.");
    case Cause::diskFull:
        return kavu::tr("No queda espacio en el disco.");
    case Cause::readOnly:
        return kavu::tr("El disco es de solo lectura.");
    case Cause::damagedFile:
        return kavu::tr("El archivo está dañado.");
    case Cause::permission:
        return kavu::tr("No hay permiso para usar el archivo o la carpeta.");
    case Cause::file:
        break;
    }
    return kavu::tr("No se pudo leer o escribir el archivo.");
}

QString network(QNetworkReply::NetworkError code, const QString& raw, const QString& what)
{
    // The number is logged because several codes share one sentence, and only the log tells them
    // apart.
    logWarning(QStringLiteral("%1: %2 (error de red %3)").arg(what, raw).arg(int(code)));
    return text(networkCause(code));
}

// With ENOSPC, 28 on Linux, the log line ends in "(errno 28)" and the user reads that no space is
// left on the disk.
QString file(int errnoValue, const QString& raw, const QString& what)
{
    logWarning(QStringLiteral("%1: %2 (errno %3)").arg(what, raw).arg(errnoValue));
    return text(fileCause(errnoValue));
}

} // namespace kavu::ErrorText
