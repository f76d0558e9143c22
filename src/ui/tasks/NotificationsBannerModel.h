#pragma once

#include "ui/AppModelHolder.h"

#include <QObject>

namespace kavu {

// Whether the library window warns that notifications are off while briefs
// or the weekly digest need them, and the warning's two answers. "Ahora no"
// is kept in the settings for good.
class NotificationsBannerModel : public QObject, public AppModelHolder<NotificationsBannerModel> {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    explicit NotificationsBannerModel(QObject* parent = nullptr);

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
    void connectModel(AppModel& model) override;
    void modelReplaced() override { emit changed(); }
};

} // namespace kavu
