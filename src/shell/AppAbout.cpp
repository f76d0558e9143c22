/*
 * Decides which version, update feed and public key the running program reports. The values
 * compiled in are the base, and a JSON file in the application folder may replace any of the
 * three. running() finds the folder, read() loads the file within a size limit, and parse() checks
 * it. One bad value refuses the whole file, so the result is never a mix of accepted and refused
 * entries; read() then logs a warning and keeps the fallback.
 */
#include "AppAbout.h"

#include "AppFolder.h"
#include "Ed25519.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVersionNumber>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavu {

AppAbout AppAbout::builtIn()
{
    // The three macros must expand to string literals, because the Qt literal macros need them at
    // compile time.
    return {QStringLiteral(KAVU_VERSION), QUrl(QStringLiteral(KAVU_UPDATE_FEED_URL)), QByteArrayLiteral(KAVU_UPDATE_PUBLIC_KEY)};
}

std::expected<AppAbout, QString> AppAbout::parse(const QByteArray& json, const AppAbout& fallback)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("not JSON: %1").arg(error.errorString()));
    if (!document.isObject())
        return std::unexpected(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    // Starts from the fallback, so a key the file leaves out keeps its value there. The copy is
    // returned only once every check has passed.
    AppAbout about = fallback;
    // Types are checked first because toString() turns a number or null into an empty string,
    // which would hide the real mistake in the messages below.
    for (const char* key : {"version", "feed", "publicKey"})
        if (object.contains(QLatin1String(key)) && !object.value(QLatin1String(key)).isString())
            return std::unexpected(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));

    if (object.contains(QLatin1String("version"))) {
        const QString version = object.value(QLatin1String("version")).toString();
        // fromString() stops at the first character it cannot use and reports where. "1.2-beta"
        // parses as 1.2 with end 3 of 8 characters, so it is refused.
        qsizetype end = 0;
        if (QVersionNumber::fromString(version, &end).isNull() || end != version.size())
            return std::unexpected(QStringLiteral("\"version\" is not a version number: %1").arg(version));
        about.version = version;
    }
    if (object.contains(QLatin1String("feed"))) {
        const QUrl feed(object.value(QLatin1String("feed")).toString(), QUrl::StrictMode);
        const QString scheme = feed.scheme();
        // The host is tested apart from validity, and the scheme check keeps out local ones such
        // as file.
        if (!feed.isValid() || feed.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            return std::unexpected(QStringLiteral("\"feed\" is not an http(s) address"));
        about.feed = feed;
    }
    if (object.contains(QLatin1String("publicKey"))) {
        const QByteArray key = object.value(QLatin1String("publicKey")).toString().toLatin1();
        if (!Ed25519::isValidPublicKey(key))
            return std::unexpected(QStringLiteral("\"publicKey\" is not an Ed25519 public key"));
        about.publicKey = key;
    }
    return about;
}

AppAbout AppAbout::read(const QString& folder, const AppAbout& fallback)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(fileName);
    // Having no file is an ordinary case and logs nothing, unlike the failures below.
    if (!QFileInfo::exists(path))
        return fallback;
    // Opened without blocking and checked on the open file: a FIFO would
    // wait for a writer and a device such as /dev/zero never ends, both
    // before any window shows.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        logWarning(QStringLiteral("%1 cannot be read (%2); the built-in version and update feed stay")
                       .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return fallback;
    }
    QFile file;
    struct stat status {};
    // The QFile owns the descriptor only once open() has succeeded, so whichever of the three
    // tests fails, it is still ours to close.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        logWarning(QStringLiteral("%1 is not a regular file; the built-in version and update feed stay").arg(path));
        return fallback;
    }
    // Read one byte past the limit: the size the file had when it was
    // looked at is not what it may hold now.
    const QByteArray json = file.read(maxFileSize + 1);
    // A file of exactly maxFileSize bytes is accepted; the extra byte read shows that there is
    // more.
    if (json.size() > maxFileSize) {
        logWarning(QStringLiteral("%1 is too large; the built-in version and update feed stay").arg(path));
        return fallback;
    }
    const auto about = parse(json, fallback);
    if (!about) {
        logWarning(QStringLiteral("%1 is refused: %2; the built-in version and update feed stay").arg(path, about.error()));
        return fallback;
    }
    return *about;
}

const AppAbout& AppAbout::running()
{
    // Worked out on the first call and kept for the life of the process, so a later change to the
    // file shows only after a restart. The application object must exist by then, as
    // applicationFilePath() needs it.
    static const AppAbout about = [] {
        const QString folder = AppFolder::current();
        // The folder a launcher names counts only when it holds what runs.
        const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        // The added slash stops /opt/app from matching /opt/app2/bin. The executable's path has
        // its symbolic links resolved, so the folder matches only when given in that form too.
        if (folder.isEmpty() || !executable.startsWith(folder + QLatin1Char('/')))
            return builtIn();
        return read(folder, builtIn());
    }();
    return about;
}

} // namespace kavu
