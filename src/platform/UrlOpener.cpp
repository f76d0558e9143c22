#include "UrlOpener.h"

#include <QProcess>

namespace kavu {

bool XdgUrlOpener::open(const QUrl& url)
{
    // Only web addresses: the address is an argument, never a command line.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace kavu
