/*
 * Turns the shell model's state into the texts, symbols and flags the tray window binds to, and
 * passes its presses back. Every change of the model runs derive(), which refills the cached
 * members and then emits changed(), so the getters do no work of their own. Presses go to the
 * model or to the supplied actions; an action that was not set does nothing. Quitting goes through
 * isBusy() and, when busy, through an alert whose answer comes back separately.
 */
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
    connect(&m_model, &ShellModel::changed, this, &MenuBarViewModel::derive);
    // Fills the members once at the start, since the model may not change for a while.
    derive();
}

void MenuBarViewModel::derive()
{
    ++m_derivations;
    const std::optional<QString> app = m_model.activeMeetingName();
    const std::optional<QDateTime> startedAt = m_model.recordingStartedAt();
    m_isRecording = m_model.recordingID().has_value();
    m_recordingStartedAt = startedAt.value_or(QDateTime());
    // Cleared first because not every branch below sets them: while recording, both stay empty.
    m_statusDetail.clear();
    m_statusSymbol.clear();
    // Order is priority: a recording hides a detected meeting, which hides processing, then the
    // model error. An id without a start time falls through to the later cases.
    if (m_isRecording && startedAt) {
        m_statusKind = QStringLiteral("recording");
        m_statusTitle = app ? kavu::tr("Grabando %1").arg(*app) : kavu::tr("Grabando");
    } else if (app) {
        m_statusKind = QStringLiteral("detected");
        m_statusTitle = kavu::tr("Reunión detectada: %1").arg(*app);
        m_statusSymbol = QStringLiteral("person.2.wave.2");
    } else if (const std::optional<QString> step = m_model.processingStep()) {
        // Not "waiting" while a meeting is in work or nothing can be transcribed.
        m_statusKind = QStringLiteral("processing");
        m_statusTitle = *step;
        m_statusSymbol = QStringLiteral("waveform");
    } else if (const std::optional<QString> error = m_model.modelPreparationError()) {
        m_statusKind = QStringLiteral("noModel");
        m_statusTitle = kavu::tr("Falta el modelo de transcripción");
        m_statusSymbol = QStringLiteral("exclamationmark.triangle.fill");
        m_statusDetail = *error;
    } else {
        m_statusKind = QStringLiteral("waiting");
        m_statusTitle = kavu::tr("Esperando una reunión…");
        m_statusSymbol = QStringLiteral("waveform");
        // While waiting, the one thing that keeps meetings from their minutes.
        m_statusDetail = m_model.summariesMissing().value_or(QString());
    }
    m_downloadProgress = m_model.downloadProgress();
    m_error = m_model.lastError();
    m_autoRecord = m_model.autoRecord();
    emit changed();
}

QString MenuBarViewModel::recordButtonTitle() const
{
    return isRecording() ? kavu::tr("Detener y resumir") : kavu::tr("Grabar ahora");
}

QString MenuBarViewModel::recordButtonSymbol() const
{
    return isRecording() ? QStringLiteral("stop.circle.fill") : QStringLiteral("record.circle");
}

void MenuBarViewModel::setAutoRecord(bool on)
{
    // Only the model is written; m_autoRecord follows when the model reports the change and
    // derive() runs.
    m_model.setAutoRecord(on);
}

// A `now` five seconds before `from` gives -5, which is raised to 0, so the count never shows a
// negative time.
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
    // The model's own answer: the press may come before the change's turn.
    if (m_model.recordingID())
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
    // Set before the action runs, so whatever consults the flag during the quit already finds it
    // true.
    AppDelegate::allowsQuit = true;
    if (m_actions.terminate)
        m_actions.terminate();
}

} // namespace kavu
