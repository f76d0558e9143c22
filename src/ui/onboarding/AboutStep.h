#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace kavu {

class AppModel;

// The about-you step: name, role and day-to-day work, all straight into
// the model's settings; the role chips and the context's example.
class AboutStep : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    // [{name, selected}] in display order.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY roleChanged)
    // The presets' names, fixed for the step's life: the chips' model.
    Q_PROPERTY(QStringList roleNames READ roleNames CONSTANT)
    Q_PROPERTY(QString example READ example NOTIFY roleChanged)

public:
    struct Role {
        QString name;
        QString example;
    };

    explicit AboutStep(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);

    // The eleven presets in the interface language, read when the step is made.
    const std::vector<Role>& roles() const { return m_roles; }
    QVariantList chips() const;
    QStringList roleNames() const;
    // The matching preset's example, else the default one.
    QString example() const;
    // A chip's click: the role becomes the chip's name.
    Q_INVOKABLE void choose(const QString& name);

signals:
    void modelChanged();
    void roleChanged();

private:
    QPointer<AppModel> m_model;
    std::vector<Role> m_roles;
};

} // namespace kavu
