#pragma once

#include <QObject>

#include <functional>

namespace kavu {

class ShellModel;

// The library window's quit command and its close button. With a tray host
// the quit goes to the delegate, which only hides (the tray item stays), and
// the window closes freely. Without one Kavu is a windowed application: both
// end the process, asking first while a recording or a summary is under way,
// so no hidden copy goes on recording with nothing on screen.
class LibraryQuit final : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<bool()> hasTrayHost;
        // The application's own quit request, answered by the delegate.
        std::function<void()> requestQuit;
        // Ends the process; AppDelegate::allowsQuit is set before.
        std::function<void()> terminate;
    };

    LibraryQuit(ShellModel& model, Actions actions, QObject* parent = nullptr);

    // File › "Salir de Kavu".
    Q_INVOKABLE void quit();
    // The window's close button: whether it may close now. Without a tray
    // host it may not; the quit starts instead, and its end closes it.
    Q_INVOKABLE bool mayClose();
    // The alert's answer: true for "Salir de todos modos".
    Q_INVOKABLE void answerAlert(bool quitAnyway);

    // The process is about to end (a quit let through, SIGTERM, log-out):
    // windows close unasked.
    void ending() { m_ending = true; }

signals:
    // Show the alert "Kavu está grabando o preparando un resumen".
    void alertRequested();

private:
    void terminate();

    ShellModel& m_model;
    Actions m_actions;
    bool m_ending = false;
};

} // namespace kavu
