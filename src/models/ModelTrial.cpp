#include "models/ModelTrial.h"

#include "foundation/AppLocation.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>

#include <sys/stat.h>

namespace kavu {

namespace {

// Good loads survive restarts, one stamp per file.
const QString goodLoadsSetting = QStringLiteral("modelTrialLoads");

// A large model takes seconds to load; a child that takes this long is stuck.
constexpr int trialTimeoutMs = 180'000;

// Size, modification time to the nanosecond and inode: a file rewritten in
// place or replaced by a move gets a new stamp.
QString stamp(const QFileInfo& info)
{
    struct stat st {};
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0)
        return {};
    return info.absoluteFilePath() + QLatin1Char('|') + QString::number(qint64(st.st_size)) + QLatin1Char('|')
           + QString::number(qint64(st.st_mtim.tv_sec)) + QLatin1Char('.') + QString::number(qint64(st.st_mtim.tv_nsec))
           + QLatin1Char('|') + QString::number(quint64(st.st_ino));
}

struct Verdicts {
    QMutex lock;
    // Results of this process by stamp, so live text asking every few seconds
    // does not start a child each time.
    QHash<QString, bool> byStamp;
};

Verdicts& verdicts()
{
    static Verdicts v;
    return v;
}

bool runTrial(const QString& path, ModelTrialKind kind)
{
    QProcess trial;
    trial.setProgram(modelTrialProgram());
    trial.setArguments({kind == ModelTrialKind::whisper ? QStringLiteral("whisper") : QStringLiteral("vad"), path});
    trial.setStandardOutputFile(QProcess::nullDevice());
    trial.start();
    if (!trial.waitForStarted()) {
        logWarning(QStringLiteral("la prueba de carga del modelo no arrancó: ") + trial.errorString());
        return false;
    }
    if (!trial.waitForFinished(trialTimeoutMs)) {
        trial.kill();
        trial.waitForFinished();
        logWarning(QStringLiteral("la prueba de carga del modelo no terminó: ") + QFileInfo(path).fileName());
        return false;
    }
    if (trial.exitStatus() == QProcess::NormalExit && trial.exitCode() == 0)
        return true;
    const QList<QByteArray> lines = trial.readAllStandardError().trimmed().split('\n');
    logWarning(QStringLiteral("whisper.cpp no pudo cargar %1%2: %3")
                   .arg(QFileInfo(path).fileName(),
                        trial.exitStatus() == QProcess::NormalExit ? QString() : QStringLiteral(" y terminó la prueba"),
                        QString::fromUtf8(lines.constLast().trimmed())));
    return false;
}

} // namespace

QString modelTrialProgram()
{
    return AppLocation::helper(QStringLiteral("kavu-model-trial"), QStringLiteral(KAVU_MODEL_TRIAL_PATH));
}

bool passesTrialLoad(const QString& path, ModelTrialKind kind)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QString key = stamp(info);
    if (key.isEmpty())
        return false;
    Verdicts& v = verdicts();
    QMutexLocker lock(&v.lock);
    if (auto known = v.byStamp.constFind(key); known != v.byStamp.constEnd())
        return *known;
    QStringList good = Settings::shared().stringList(goodLoadsSetting).value_or(QStringList());
    if (good.contains(key)) {
        v.byStamp.insert(key, true);
        return true;
    }
    const bool loads = runTrial(path, kind);
    v.byStamp.insert(key, loads);
    if (loads) {
        // One entry per file: the stamp of its latest good load.
        const QString prefix = info.absoluteFilePath() + QLatin1Char('|');
        good.removeIf([&](const QString& entry) { return entry.startsWith(prefix); });
        good.append(key);
        Settings::shared().setStringList(goodLoadsSetting, good);
    }
    return loads;
}

} // namespace kavu
