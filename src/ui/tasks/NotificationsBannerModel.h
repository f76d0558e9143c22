#pragma once

#include <QObject>
#include <QPointer>

namespace kavu {

class AppModel;

// Whether the library window warns that notifications are off while briefs
// or the weekly digest need them, and the warning's two answers. "Ahora no"
// is kept in the settings for good.
class NotificationsBannerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    explicit NotificationsBannerModel(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);

    bool dismissed() const;
    // Wanted, known to be off (not merely unread), and not dismissed.
    bool shown() const;

    // "Permitir": asks, or opens the desktop's notification settings, then
    // reads the state again; the banner goes when that says allowed.
    Q_INVOKABLE void allow();
    // "Ahora no".
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    QPointer<AppModel> m_model;
};

} // namespace kavu
