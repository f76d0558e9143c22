#pragma once

#include <QString>

namespace kavu::ErrorText {

// What a failure of the network or of a file means to the user, in a few
// words of the interface language. The raw text of Qt or the C library is
// English and says little to a user: it goes to the log, never on screen.
enum class Cause {
    noConnection, // no network, or the server's name cannot be resolved
    refused,
    timedOut,
    connectionLost,
    secureConnection,
    proxy,
    network, // any other failure to reach a server
    diskFull,
    readOnly, // a disk mounted read-only: no permission would help
    damagedFile,
    permission,
    file, // any other failure to read or write a file
};

// From the errno a failed file operation left behind.
Cause fileCause(int errnoValue);

QString text(Cause cause);

// The short text for a failed file operation; `raw` (errorString()) is
// logged with `what` saying which operation it was. Network failures:
// NetworkErrorText.h.
QString file(int errnoValue, const QString& raw, const QString& what);

} // namespace kavu::ErrorText
