/*
 * Holds the language selection of the first step and applies a change. A choice passes through
 * setLanguage(), which ignores unknown values, refuses while the model is busy, and otherwise
 * saves and restarts.
 */
#include "ui/onboarding/WelcomeStep.h"

#include "model/AppModel.h"
#include "model/AppRelaunch.h"

namespace kavu {

WelcomeStep::WelcomeStep(QObject* parent)
    : QObject(parent)
    , m_language(running())
{
    // m_model is read when the function is called, so a model set after construction is still
    // used, and without one the quit control is null.
    relaunch = [this] { AppRelaunch::relaunch(m_model ? m_model->quitControl() : nullptr); };
}

QObject* WelcomeStep::modelObject() const
{
    return m_model.data();
}

void WelcomeStep::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void WelcomeStep::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    m_model = model;
    emit modelChanged();
}

AppLanguage::Value WelcomeStep::running()
{
    return AppLanguage::isEnglish() ? AppLanguage::english : AppLanguage::spanish;
}

bool WelcomeStep::busy() const
{
    // Without a model nothing can be under way, so the change is allowed.
    return m_model && (m_model->recordingID() || m_model->isStartingRecording() || m_model->isProcessing());
}

void WelcomeStep::setLanguage(int language)
{
    if (language != AppLanguage::spanish && language != AppLanguage::english)
        return;
    const AppLanguage::Value inUse = running();
    if (language == inUse) {
        if (m_language != language) {
            m_language = language;
            emit languageChanged();
        }
        return;
    }
    if (busy()) {
        // The selection jumps back, with the orange line.
        m_language = inUse;
        // Emitted even if m_language already held this value, since the control in QML has moved
        // and must read it again.
        emit languageChanged();
        if (!m_languageBlocked) {
            m_languageBlocked = true;
            emit languageBlockedChanged();
        }
        return;
    }
    m_language = language;
    emit languageChanged();
    // Saved before the relaunch, so that the new start finds the choice.
    AppLanguage::save(AppLanguage::Value(language));
    if (relaunch)
        relaunch();
}

} // namespace kavu
