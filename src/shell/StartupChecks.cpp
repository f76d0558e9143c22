/*
 * Settles questions of a start from files, stored settings and the environment: which former
 * settings to carry over, whether onboarding opens and whether to draw without a graphics device.
 * The first two work on a Settings object and leave a flag in it, which lets a later start return
 * at once. Migration belongs before the onboarding check, because it can bring over the very flag
 * that check reads.
 */
#include "StartupChecks.h"

#include "foundation/Log.h"
#include "foundation/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavu {

namespace {
const QString kMigratedKey = QStringLiteral("migratedFromLocalVelkor");
const QString kOnboardedKey = QStringLiteral("hasCompletedOnboarding");
} // namespace

QString StartupChecks::formerSettingsPath()
{
    // The current file lives at <config>/Kavu/settings.json; the former
    // identifier's beside it.
    const QFileInfo current(Settings::defaultPath());
    return current.dir().absoluteFilePath(QStringLiteral("../local.velkor.app/settings.json"));
}

void StartupChecks::migrateSettings(Settings& settings, const QString& formerPath)
{
    if (settings.boolValue(kMigratedKey, false))
        return;
    QFile file(formerPath);
    // A file that cannot be opened leaves the flag unset, so the next start tries again.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject former = document.object();
    // Broken JSON gives a null document and so an empty object; this too leaves the flag unset.
    if (former.isEmpty())
        return;
    for (auto it = former.begin(); it != former.end(); ++it) {
        // A value the current settings already hold wins over the former one.
        if (settings.contains(it.key()))
            continue;
        const QJsonValue value = it.value();
        switch (value.type()) {
        case QJsonValue::Bool:
            settings.setBool(it.key(), value.toBool());
            break;
        case QJsonValue::Double:
            settings.setNumber(it.key(), value.toDouble());
            break;
        case QJsonValue::String:
            settings.setString(it.key(), value.toString());
            break;
        case QJsonValue::Array: {
            QStringList list;
            for (const QJsonValue& item : value.toArray())
                list << item.toString();
            settings.setStringList(it.key(), list);
            break;
        }
        default:
            logLine(QStringLiteral("former setting %1 not copied: unsupported type").arg(it.key()));
            break;
        }
    }
    // Removed after the loop, since the loop may just have copied it.
    settings.remove(QStringLiteral("didConfigureLoginItem"));
    settings.setBool(kMigratedKey, true);
}

bool StartupChecks::needsOnboarding(Settings& settings, const QString& meetingsFolder)
{
    if (settings.boolValue(kOnboardedKey, false))
        return false;
    // Meetings count as a finished onboarding only in a data folder from
    // before the onboarding; a folder of this build stored "autoRecord" at
    // its first start, and its user may have closed the onboarding unfinished.
    if (settings.contains(QStringLiteral("autoRecord")))
        return true;
    const QStringList names = QDir(meetingsFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // Hidden entries do not count: a folder holding only ".cache" still opens onboarding,
        // while one holding "notes" sets the flag.
        if (!name.startsWith(QLatin1Char('.'))) {
            settings.setBool(kOnboardedKey, true);
            return false;
        }
    }
    return true;
}

bool StartupChecks::drawsInSoftware(const QString& driFolder)
{
    // A variable set to an empty string counts as unset.
    for (const char* name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE"})
        if (!qEnvironmentVariableIsEmpty(name))
            return false;
    // A render node or a card is a device OpenGL can draw with.
    const QStringList devices = QDir(driFolder).entryList({QStringLiteral("renderD*"), QStringLiteral("card*")},
                                                          QDir::System | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // A missing folder lists nothing and so also means software, while "renderD128" or "card0"
    // means a device. The filter needs QDir::System, because device nodes are not regular files.
    return devices.isEmpty();
}

} // namespace kavu
