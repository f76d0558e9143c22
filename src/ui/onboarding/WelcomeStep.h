#pragma once

#include "foundation/AppLanguage.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace kavu {

class AppModel;

// The first step's language choice: the other language is saved and Kavu
// starts again in it, unless a recording or processing is under way.
class WelcomeStep : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    // 1 Spanish, 2 English, as AppLanguage numbers them; never "system".
    Q_PROPERTY(int language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool languageBlocked READ languageBlocked NOTIFY languageBlockedChanged)

public:
    explicit WelcomeStep(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);

    // The language the running application shows.
    static AppLanguage::Value running();

    int language() const { return m_language; }
    // A change of the selection: refused while busy, else saved and relaunched.
    void setLanguage(int language);
    bool languageBlocked() const { return m_languageBlocked; }

    // Starts Kavu again; by default through the model's quit control. Tests
    // replace it.
    std::function<void()> relaunch;

signals:
    void modelChanged();
    void languageChanged();
    void languageBlockedChanged();

private:
    bool busy() const;

    QPointer<AppModel> m_model;
    int m_language = AppLanguage::spanish;
    bool m_languageBlocked = false;
};

} // namespace kavu
