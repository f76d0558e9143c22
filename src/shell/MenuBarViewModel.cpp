#include "MenuBarViewModel.h"

#include "AppDelegate.h"
#include "ShellModel.h"
#include "foundation/AppLanguage.h"
#include "foundation/Timestamp.h"

namespace kavu {

MenuBarViewModel::MenuBarViewModel(ShellModel& model, Actions actions, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_actions(std::move(actions))
{
    connect(&m_model, &ShellModel::changed, this, &MenuBarViewModel::changed);
}

QString MenuBarViewModel::statusKind() const
{
    if (m_model.recordingID() && m_model.recordingStartedAt())
        return QStringLiteral("recording");
    if (m_model.activeMeetingName())
        return QStringLiteral("detected");
    // Not "waiting" while a meeting is in work or nothing can be transcribed.
    if (m_model.processingStep())
        return QStringLiteral("processing");
    if (m_model.modelPreparationError())
        return QStringLiteral("noModel");
    return QStringLiteral("waiting");
}

QString MenuBarViewModel::statusTitle() const
{
    const QString kind = statusKind();
    const auto app = m_model.activeMeetingName();
    if (kind == QStringLiteral("recording"))
        return app ? kavu::tr("Grabando %1").arg(*app) : kavu::tr("Grabando");
    if (kind == QStringLiteral("detected"))
        return kavu::tr("Reunión detectada: %1").arg(*app);
    if (kind == QStringLiteral("processing"))
        return *m_model.processingStep();
    if (kind == QStringLiteral("noModel"))
        return kavu::tr("Falta el modelo de transcripción");
    return kavu::tr("Esperando una reunión…");
}

QString MenuBarViewModel::statusDetail() const
{
    const QString kind = statusKind();
    if (kind == QStringLiteral("noModel"))
        return *m_model.modelPreparationError();
    // While waiting, the one thing that keeps meetings from their minutes.
    if (kind == QStringLiteral("waiting"))
        return m_model.summariesMissing().value_or(QString());
    return {};
}

QString MenuBarViewModel::statusSymbol() const
{
    const QString kind = statusKind();
    if (kind == QStringLiteral("detected"))
        return QStringLiteral("person.2.wave.2");
    if (kind == QStringLiteral("waiting") || kind == QStringLiteral("processing"))
        return QStringLiteral("waveform");
    if (kind == QStringLiteral("noModel"))
        return QStringLiteral("exclamationmark.triangle.fill");
    return {};
}

QDateTime MenuBarViewModel::recordingStartedAt() const
{
    return m_model.recordingStartedAt().value_or(QDateTime());
}

bool MenuBarViewModel::showsDownload() const
{
    return m_model.downloadProgress().has_value();
}

double MenuBarViewModel::downloadProgress() const
{
    return m_model.downloadProgress().value_or(0);
}

bool MenuBarViewModel::showsError() const
{
    return m_model.lastError().has_value();
}

QString MenuBarViewModel::errorText() const
{
    return m_model.lastError().value_or(QString());
}

bool MenuBarViewModel::isRecording() const
{
    return m_model.recordingID().has_value();
}

QString MenuBarViewModel::recordButtonTitle() const
{
    return isRecording() ? kavu::tr("Detener y resumir") : kavu::tr("Grabar ahora");
}

QString MenuBarViewModel::recordButtonSymbol() const
{
    return isRecording() ? QStringLiteral("stop.circle.fill") : QStringLiteral("record.circle");
}

bool MenuBarViewModel::autoRecord() const
{
    return m_model.autoRecord();
}

void MenuBarViewModel::setAutoRecord(bool on)
{
    m_model.setAutoRecord(on);
}

QString MenuBarViewModel::elapsedText(const QDateTime& from, const QDateTime& now)
{
    // As the recording's page counts it: "00:54", then "1:02:05".
    return formatTimestamp(double(std::max<qint64>(0, from.secsTo(now))));
}

void MenuBarViewModel::closeError()
{
    m_model.setLastError(std::nullopt);
}

void MenuBarViewModel::recordOrStop()
{
    if (isRecording())
        m_model.stopRecording();
    else
        m_model.startRecording(kavu::tr("Grabación manual"), false);
}

void MenuBarViewModel::openLibrary()
{
    if (m_actions.openLibrary)
        m_actions.openLibrary();
}

void MenuBarViewModel::openSettings()
{
    if (m_actions.openSettings)
        m_actions.openSettings();
}

bool MenuBarViewModel::isBusy() const
{
    return m_model.isBusy();
}

void MenuBarViewModel::quit()
{
    if (!isBusy()) {
        terminate();
        return;
    }
    emit quitAlertRequested();
}

void MenuBarViewModel::answerQuitAlert(bool quitAnyway)
{
    if (quitAnyway)
        terminate();
}

void MenuBarViewModel::terminate()
{
    AppDelegate::allowsQuit = true;
    if (m_actions.terminate)
        m_actions.terminate();
}

} // namespace kavu
