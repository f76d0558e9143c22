#pragma once

// The network half of ErrorText: only for targets that link Qt Network.

#include "ErrorText.h"

#include <QNetworkReply>

namespace kavu::ErrorText {

Cause networkCause(QNetworkReply::NetworkError code);

// The short text for a failed transfer; `raw` (errorString()) is logged
// with `what` saying which transfer it was.
QString network(QNetworkReply::NetworkError code, const QString& raw, const QString& what);

} // namespace kavu::ErrorText
