#include "LibraryQuit.h"

#include "AppDelegate.h"
#include "ShellModel.h"

namespace kavu {

LibraryQuit::LibraryQuit(ShellModel& model, Actions actions, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_actions(std::move(actions))
{
}

void LibraryQuit::quit()
{
    if (m_actions.hasTrayHost && m_actions.hasTrayHost()) {
        if (m_actions.requestQuit)
            m_actions.requestQuit();
        return;
    }
    if (m_model.isBusy()) {
        emit alertRequested();
        return;
    }
    terminate();
}

bool LibraryQuit::mayClose()
{
    // A quit under way closes every window on its way out; the updater's
    // relaunch quits on its own once it allowed it.
    if (m_ending || AppDelegate::allowsQuit)
        return true;
    if (m_actions.hasTrayHost && m_actions.hasTrayHost())
        return true;
    quit();
    return false;
}

void LibraryQuit::answerAlert(bool quitAnyway)
{
    if (quitAnyway)
        terminate();
}

void LibraryQuit::terminate()
{
    AppDelegate::allowsQuit = true;
    if (m_actions.terminate)
        m_actions.terminate();
}

} // namespace kavu
