/*
 * Backs the record and import commands with the shell model's state; title, enabled state and
 * action all start from recordingID().
 */
#include "KavuCommands.h"

#include "LibraryWindow.h"
#include "ShellModel.h"
#include "foundation/AppLanguage.h"

namespace kavu {

KavuCommands::KavuCommands(ShellModel& model, std::function<void()> openLibrary, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_openLibrary(std::move(openLibrary))
{
    connect(&m_model, &ShellModel::changed, this, &KavuCommands::changed);
}

QString KavuCommands::recordTitle() const
{
    return m_model.recordingID() ? kavu::tr("Detener y resumir") : kavu::tr("Grabar ahora");
}

bool KavuCommands::recordEnabled() const
{
    // A running recording can be stopped even while the starting flag is set; toggleRecording()
    // tests in the same order.
    return m_model.recordingID() || !m_model.isStartingRecording();
}

void KavuCommands::toggleRecording()
{
    if (m_model.recordingID()) {
        m_model.stopRecording();
        return;
    }
    if (m_model.isStartingRecording())
        return;
    m_model.startRecording(kavu::tr("Grabación manual"), false);
}

void KavuCommands::importAudio()
{
    // Set before the window is opened, so code run by the opening already sees the pending import.
    LibraryWindow::pendingImport = true;
    if (m_openLibrary)
        m_openLibrary();
    LibraryWindow::shared().postImportRequest();
}

} // namespace kavu
