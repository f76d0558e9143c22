#pragma once

#include <QObject>

#include <functional>

namespace kavu {

class ShellModel;

// The File menu of the library window: "Grabar ahora" or "Detener y
// resumir" (Shift+Ctrl+R) and "Importar audio…" (Ctrl+O).
class KavuCommands final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString recordTitle READ recordTitle NOTIFY changed)
    Q_PROPERTY(bool recordEnabled READ recordEnabled NOTIFY changed)
public:
    // `openLibrary` makes the library window or brings it forward.
    KavuCommands(ShellModel& model, std::function<void()> openLibrary, QObject* parent = nullptr);

    QString recordTitle() const;
    bool recordEnabled() const;

    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void importAudio();

signals:
    void changed();

private:
    ShellModel& m_model;
    std::function<void()> m_openLibrary;
};

} // namespace kavu
