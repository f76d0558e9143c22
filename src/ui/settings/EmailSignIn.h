#pragma once

#include "backend/Account.h"
#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace kavu {


// The sign-in with a code sent by e-mail: the address entry, then the code
// entry, both following the shared account's sent-to address. The typed
// texts, the message and the busy flag belong to one copy on screen.
class EmailSignIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QObject* account READ accountObject WRITE setAccountObject NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString codeSentTo READ codeSentTo NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
public:
    explicit EmailSignIn(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QObject* accountObject() const;
    void setAccountObject(QObject* account);
    void setAccount(Account* account);

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString code() const { return m_code; }
    void setCode(const QString& code);
    QString message() const { return m_message; }
    bool working() const { return m_working; }
    QString codeSentTo();
    // The send button: an address with "@", nothing running.
    bool canSend();
    // The confirm button: six or more digits, other characters not counted.
    bool canConfirm() const;
    static int digitCount(const QString& text);

    // Asks the account to e-mail a code to the address as typed. Return in
    // the field sends whatever the button says; the account answers an
    // unusable address.
    Q_INVOKABLE void send(const QString& address);
    // "Reenviar": to the address the last code went to.
    Q_INVOKABLE void resend();
    Q_INVOKABLE void verify();
    // "Usar otro correo": back to the address entry, the typed address kept.
    Q_INVOKABLE void useAnotherAddress();

signals:
    void modelChanged();
    void accountChanged();
    void changed();
    // A request of this copy ended (for tests and the screen's focus).
    void finished();

private:
    Account* account();

    QPointer<AppModel> m_model;
    QPointer<Account> m_account;
    QString m_email;
    QString m_code;
    QString m_message;
    bool m_working = false;
};

} // namespace kavu
