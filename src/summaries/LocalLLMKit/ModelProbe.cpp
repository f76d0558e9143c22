/*
 * Has a child process read a model file first and turns the outcome into yes or no. A path that is
 * no file, a failed start, a timeout, a crash and a nonzero exit all give false, and all but the
 * first are logged.
 */
#include "summaries/LocalLLMKit/ModelProbe.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace kavu {

namespace {

// A vocabulary-only read takes a moment even for a large file; a child that
// takes this long is stuck.
constexpr int probeTimeoutMs = 120'000;

} // namespace

QString llamaProbeProgram()
{
    // applicationDirPath() needs an application object; without one the build's path is used.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kavu-llm-probe"));
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(KAVU_LLM_PROBE_PATH);
}

bool probeLlamaModel(const QString& modelPath)
{
    if (!QFileInfo(modelPath).isFile())
        return false;
    QProcess probe;
    probe.setProgram(llamaProbeProgram());
    probe.setArguments({modelPath});
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.start();
    if (!probe.waitForStarted()) {
        logWarning(QStringLiteral("the model probe did not start: ") + probe.errorString());
        return false;
    }
    if (!probe.waitForFinished(probeTimeoutMs)) {
        probe.kill();
        // Waits for the killed child to end before `probe` is destroyed.
        probe.waitForFinished();
        logWarning(QStringLiteral("the model probe did not finish: ") + QFileInfo(modelPath).fileName());
        return false;
    }
    // The exit code means nothing after a crash, so the exit status is tested first.
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return true;
    // The library's own last words say what it found wrong.
    const QList<QByteArray> lines = probe.readAllStandardError().trimmed().split('\n');
    // Splitting empty output still yields one empty piece, so constLast() has an element even when
    // the child wrote nothing.
    logWarning(QStringLiteral("llama.cpp refused %1%2: %3")
                   .arg(QFileInfo(modelPath).fileName(),
                        probe.exitStatus() == QProcess::NormalExit ? QString() : QStringLiteral(" and ended the probe"),
                        QString::fromUtf8(lines.constLast().trimmed())));
    return false;
}

} // namespace kavu
