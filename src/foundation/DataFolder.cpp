/*
 * Chooses the data folder once per process: root() keeps what resolve() first answers, so later
 * changes on disk do not move it.
 */
#include "DataFolder.h"

#include "AtomicFile.h"
#include "Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavu {

QString DataFolder::root()
{
    static const QString root = [] {
        QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (dataHome.isEmpty())
            dataHome = QDir::homePath() + QStringLiteral("/.local/share");
        return resolve(dataHome);
    }();
    return root;
}

QString DataFolder::resolve(const QString& dataHome)
{
    const QDir home(dataHome);
    const QString current = home.filePath(QStringLiteral("Kavu"));
    const QString former = home.filePath(QStringLiteral("Velkor"));
    // When both folders exist the former one is left alone and not merged.
    if (QFileInfo::exists(current) || !QFileInfo::exists(former))
        return current;
    // Where RENAME_NOREPLACE is not supported this fails for a folder, which cannot be hard
    // linked, and the former one stays in use.
    if (const auto moved = moveNoReplace(former, current); !moved) {
        // Tried again at the next launch; the old folder serves meanwhile.
        logWarning(QStringLiteral("no se pudo mover la carpeta de Velkor a Kavu: %1").arg(moved.error().message));
        return former;
    }
    return current;
}

} // namespace kavu
