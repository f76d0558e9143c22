#pragma once

#include "backend/Account.h"
#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kavu {


// What the sign-in controls and the account section read of the shared
// account, and the browser sign-in and the sign-out they start. Every copy
// on screen reads the same account, so they change together.
class SignInViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    // Absent: the process's account, from the first action on.
    Q_PROPERTY(QObject* account READ accountObject WRITE setAccountObject NOTIFY accountChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY stateChanged)
    // "apple", "google" or empty.
    Q_PROPERTY(QString signingInWith READ signingInWith NOTIFY stateChanged)
    Q_PROPERTY(QString emailCodeSentTo READ emailCodeSentTo NOTIFY stateChanged)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY stateChanged)
    Q_PROPERTY(bool emailSignInEnabled READ emailSignInEnabled WRITE setEmailSignInEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY stateChanged)
    // Who is signed in: the e-mail, else the name, else "Cuenta creada".
    Q_PROPERTY(QString sessionLabel READ sessionLabel NOTIFY stateChanged)
    Q_PROPERTY(QString signInError READ signInError NOTIFY stateChanged)
public:
    explicit SignInViewModel(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QObject* accountObject() const;
    void setAccountObject(QObject* account);
    void setAccount(Account* account);
    Account* account();

    bool isSigningIn();
    QString signingInWith();
    QString emailCodeSentTo();
    bool codeSent() { return !emailCodeSentTo().isEmpty(); }
    bool emailSignInEnabled() const;
    void setEmailSignInEnabled(bool enabled);
    bool signedIn();
    QString sessionLabel();
    QString signInError();

    // "apple" or "google"; nothing while a sign-in runs.
    Q_INVOKABLE void signIn(const QString& provider);
    // Ends the wait for the browser; the buttons can be used again.
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void signOut();

signals:
    void modelChanged();
    void accountChanged();
    void stateChanged();

private:
    QPointer<AppModel> m_model;
    QPointer<Account> m_account;
    std::optional<bool> m_emailSignInEnabled;
};

} // namespace kavu
