/*
 * Prefixes messages and sends them, unquoted, to Qt's info or warning message stream.
 */
#include "Log.h"

#include <QDebug>

namespace kavu {

void logLine(const QString& message)
{
    qInfo().noquote() << QStringLiteral("Kavu: ") + message;
}

void logWarning(const QString& message)
{
    qWarning().noquote() << QStringLiteral("Kavu: ") + message;
}

} // namespace kavu
