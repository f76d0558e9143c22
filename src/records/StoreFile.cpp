/*
 * Reads one store file and guards it against being overwritten while its content is unknown. Two
 * flags carry that state: read sets m_unopenable when the file exists but cannot be read, and
 * setAside sets m_held when a move fails. writeLater calls prepare first, which clears a flag once
 * its cause is gone or refuses the write.
 */
#include "StoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "foundation/AppLanguage.h"
#include "foundation/IsoDate.h"
#include "foundation/RegularFile.h"

namespace kavu {

StoreFile::StoreFile(QString path, const Clock& clock) : m_path(std::move(path)), m_clock(clock) {}

StoreFile::ReadResult StoreFile::read()
{
    ReadResult result;
    const auto read = readRegularFile(m_path, kStoreFileLimit, result.bytes);
    if (!read) {
        if (read.error().absent)
            return {};
        m_unopenable = true;
        return {ReadState::failed, {}, read.error().message};
    }
    m_unopenable = false;
    result.state = ReadState::read;
    return result;
}

// The stamp has whole seconds: "a.json" at second 100 gives "a.damaged-100.json", and a second
// call within that second gives the same path.
QString StoreFile::damagedPath(const QString& path, const QDateTime& now)
{
    QString base = path;
    if (base.endsWith(QStringLiteral(".json")))
        base.chop(5);
    return base + QStringLiteral(".damaged-") + QString::number(now.toSecsSinceEpoch()) + QStringLiteral(".json");
}

StoreFile::Aside StoreFile::setAside()
{
    Aside aside{damagedPath(m_path, m_clock.now()), std::nullopt};
    if (auto moved = moveNoReplace(m_path, aside.path); !moved) {
        m_held = true;
        aside.failure = moved.error();
    } else {
        m_held = false;
    }
    return aside;
}

std::expected<void, FileError> StoreFile::writeLater(FileWriter& writer, std::function<QByteArray()> encode, bool report)
{
    if (auto ready = prepare(); !ready) {
        writer.forget(m_path);
        return ready;
    }
    // The job holds its own copy of the path and the encoder, not `this`, so it does not depend on
    // this object still existing when it runs. Encoding happens inside the job too.
    writer.add(m_path, [path = m_path, encode = std::move(encode)] { return writeFileAtomically(path, encode()); }, report);
    return {};
}

std::expected<void, FileError> StoreFile::prepare()
{
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    if (m_unopenable) {
        // Its content was never seen, so it is not known to be damaged:
        // nothing goes over it or beside it while it is there.
        if (QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink())
            return std::unexpected(
                FileError{kavu::tr("%1 no se pudo abrir; no se escribe encima").arg(QFileInfo(m_path).fileName())});
        m_unopenable = false;
    }
    if (m_held) {
        // Gone by now (removed by hand): nothing left to protect.
        if (!QFileInfo::exists(m_path)) {
            m_held = false;
        } else {
            // Success clears m_held, so later writes skip this step; after a failure the next
            // write tries the move again.
            const Aside aside = setAside();
            if (aside.failure)
                return std::unexpected(FileError{kavu::tr("%1 no se pudo leer ni apartar (%2); no se escribe encima")
                                                     .arg(QFileInfo(m_path).fileName(), aside.failure->message)});
        }
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(FileError{kavu::tr("no se pudo crear la carpeta %1").arg(folder)});
    return {};
}

std::optional<QDateTime> parseStoredDate(const QString& text)
{
    // The offset is required: "2024-05-01T10:00:00Z" and "2024-05-01T10:00:00+0200" match, but the
    // same text without an offset does not. Only the shape is tested here, so month 13 gets
    // through to parseIsoDate.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return parseIsoDate(text);
}

} // namespace kavu
