#pragma once

#include "UpdateItem.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace kavu {

class UpdateEngine;
class Updates;

// The update window of a user-initiated check: checking, the update found
// (version, notes, install or later), up to date, a failed check or install,
// an install waiting for the recording or summary to end. It asks to be
// shown when a check starts; the window shows what it says.
class UpdateWindowModel final : public QObject {
    Q_OBJECT
    // "checking", "available", "installing", "waiting", "upToDate",
    // "checkFailed", "installFailed"
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY changed)
public:
    explicit UpdateWindowModel(Updates& updates, QObject* parent = nullptr);

    QString state() const { return m_state; }
    QString title() const;
    QString message() const;
    QString notes() const { return m_item ? m_item->notes : QString(); }
    bool canInstall() const { return m_state == QLatin1String("available"); }

    // "Instalar y reiniciar".
    Q_INVOKABLE void install();
    // "Más tarde", "Aceptar" or the window closed: an update left alone
    // ends the updater's handling of it.
    Q_INVOKABLE void close();

signals:
    void changed();
    void showRequested();
    void closeRequested();

private:
    void attach(UpdateEngine* engine);
    void setState(const QString& state);

    Updates& m_updates;
    QPointer<UpdateEngine> m_engine;
    QString m_state;
    std::optional<UpdateItem> m_item;
};

} // namespace kavu
