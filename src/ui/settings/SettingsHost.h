#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include <memory>

namespace kavu {

class PermissionsSectionViewModel;
class SettingsViewModel;

// Makes the settings window's view models in QML from the application's
// model and account, once both are given.
class SettingsHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* model MEMBER m_model)
    Q_PROPERTY(QObject* account MEMBER m_account)
    Q_PROPERTY(QObject* settings READ settings NOTIFY ready)
    Q_PROPERTY(QObject* permissionsSection READ permissionsSection NOTIFY ready)
public:
    explicit SettingsHost(QObject* parent = nullptr);
    ~SettingsHost() override;

    QObject* settings() const;
    QObject* permissionsSection() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void ready();
    // A window of the application by its scene identifier.
    void openWindow(const QString& id);

private:
    QObject* m_model = nullptr;
    QObject* m_account = nullptr;
    std::unique_ptr<SettingsViewModel> m_settings;
    std::unique_ptr<PermissionsSectionViewModel> m_permissions;
};

} // namespace kavu
