#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace kavu {

class Account;
class AppModel;

// The cloud summaries step. Without a backend the user's own key is tested
// with one request and only a passing key goes to the keyring; with one the
// user signs in. The key lives only in the field and the keyring.
class ClaudeStep : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QObject* account READ accountObject WRITE setAccountObject NOTIFY accountChanged)
    Q_PROPERTY(bool ownKeyMode READ ownKeyMode NOTIFY accountChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY stateChanged)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    // Account mode: {icon, title, subtitle} by the account's state.
    Q_PROPERTY(QVariantMap header READ header NOTIFY accountStateChanged)
    Q_PROPERTY(bool showsFeatures READ showsFeatures NOTIFY accountStateChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountStateChanged)
    Q_PROPERTY(QString signInError READ signInError NOTIFY accountStateChanged)
    Q_PROPERTY(QString keyPrompt READ keyPrompt CONSTANT)
    Q_PROPERTY(QString keyConsoleUrl READ keyConsoleUrl CONSTANT)

public:
    explicit ClaudeStep(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QObject* accountObject() const;
    void setAccountObject(QObject* account);
    void setAccount(Account* account);

    bool ownKeyMode() const;
    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString& key);
    bool connected() const { return m_connected; }
    bool isTesting() const { return m_isTesting; }
    QString status() const { return m_status; }
    QVariantMap header() const;
    bool showsFeatures() const;
    bool signedIn() const;
    QString signInError() const;
    static QString keyPrompt();
    static QString keyConsoleUrl();

    // Comes on screen: the transcription model starts downloading.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void saveAndTest();
    // "Usar otra key": the field again; the stored key stays.
    Q_INVOKABLE void useAnotherKey();
    Q_INVOKABLE void openKeyConsole();
    // Account mode's browser sign-in with "apple" or "google".
    Q_INVOKABLE void signIn(const QString& provider);

signals:
    void modelChanged();
    void accountChanged();
    void apiKeyChanged();
    void stateChanged();
    void accountStateChanged();

private:
    void readStoredKey();

    QPointer<AppModel> m_model;
    QPointer<Account> m_account;
    QString m_apiKey;
    bool m_connected = false;
    bool m_isTesting = false;
    QString m_status;
};

} // namespace kavu
