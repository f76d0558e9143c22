#pragma once

#include "model/AppModel.h"

#include <QObject>
#include <QPointer>

namespace kavu {

// The app model a view model reads, as QML hands it in: a plain QObject
// property that may change or go. Setting another model drops every
// connection from the old one to the view model before `connectModel` makes
// the new ones; `modelReplaced` then says so (a signal or a recompute).
// `Owner` is the QObject view model itself, which declares
//   Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY …)
template <typename Owner>
class AppModelHolder {
public:
    QObject* modelObject() const { return m_model.data(); }
    void setModelObject(QObject* model) { setModel(qobject_cast<AppModel*>(model)); }
    void setModel(AppModel* model)
    {
        if (m_model == model)
            return;
        Owner* self = static_cast<Owner*>(this);
        if (m_model)
            QObject::disconnect(m_model, nullptr, self, nullptr);
        m_model = model;
        if (m_model)
            connectModel(*m_model);
        modelReplaced();
    }

protected:
    AppModelHolder() = default;
    ~AppModelHolder() = default;

    virtual void connectModel(AppModel& model) = 0;
    virtual void modelReplaced() = 0;

    QPointer<AppModel> m_model;
};

} // namespace kavu
