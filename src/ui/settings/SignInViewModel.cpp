/*
 * Gives QML the sign-in state of an account and passes its actions on to AccountActions or the
 * account. The getters read the account directly, and five of its signals are joined into
 * stateChanged, so one signal refreshes all of it. A view may start without an account: signing in
 * or out then takes the shared one, while reading and cancelling do not. Signing in and out also
 * need a model.
 */
#include "SignInViewModel.h"

#include "AccountActions.h"
#include "backend/Account.h"
#include "foundation/AppLanguage.h"
#include "model/AppModel.h"

namespace kavu {

SignInViewModel::SignInViewModel(QObject* parent)
    : QObject(parent)
{
}

QObject* SignInViewModel::modelObject() const
{
    return m_model.data();
}

void SignInViewModel::setModelObject(QObject* model)
{
    // An object of another type casts to null, which clears the model.
    setModel(qobject_cast<AppModel*>(model));
}

void SignInViewModel::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    m_model = model;
    emit modelChanged();
}

QObject* SignInViewModel::accountObject() const
{
    return m_account.data();
}

void SignInViewModel::setAccountObject(QObject* account)
{
    setAccount(qobject_cast<Account*>(account));
}

void SignInViewModel::setAccount(Account* account)
{
    if (account == m_account)
        return;
    // Without this the former account would go on sending stateChanged to a view that no longer
    // shows it.
    if (m_account)
        disconnect(m_account, nullptr, this, nullptr);
    m_account = account;
    if (account) {
        // The loop works because the five signals have the same signature. A signal with other
        // parameters would need its own connect.
        for (auto signal : {&Account::sessionChanged, &Account::isSigningInChanged, &Account::signingInWithChanged,
                            &Account::signInErrorChanged, &Account::emailCodeSentToChanged})
            connect(account, signal, this, &SignInViewModel::stateChanged);
    }
    emit accountChanged();
    // All state getters depend on the account, so a new one changes their answers without any
    // signal of its own.
    emit stateChanged();
}

Account* SignInViewModel::account()
{
    // A view given no account reads nothing until it acts; then it follows
    // the process's account.
    if (!m_account)
        setAccount(&Account::shared());
    return m_account.data();
}

bool SignInViewModel::isSigningIn()
{
    // Calling account() here could adopt the shared account and emit change signals in the middle
    // of a QML read.
    return m_account && m_account->isSigningIn();
}

QString SignInViewModel::signingInWith()
{
    const auto provider = m_account ? m_account->signingInWith() : std::nullopt;
    return provider ? Account::storedString(*provider) : QString();
}

QString SignInViewModel::emailCodeSentTo()
{
    return m_account ? m_account->emailCodeSentToText() : QString();
}

bool SignInViewModel::emailSignInEnabled() const
{
    // A value set on this view wins, otherwise the account's general answer applies.
    return m_emailSignInEnabled.value_or(Account::emailSignInEnabled());
}

void SignInViewModel::setEmailSignInEnabled(bool enabled)
{
    // An unset optional equals neither true nor false, so the first call always stores its value,
    // even one that matches the general answer.
    if (m_emailSignInEnabled == enabled)
        return;
    m_emailSignInEnabled = enabled;
    emit stateChanged();
}

bool SignInViewModel::signedIn()
{
    return m_account && m_account->isSignedIn();
}

QString SignInViewModel::sessionLabel()
{
    if (!m_account)
        return {};
    const auto& session = m_account->session();
    if (!session)
        return {};
    // The email comes first, then the name, then a general text. Empty strings are passed over
    // like absent ones, so a signed-in user always gets a visible label.
    if (session->email && !session->email->isEmpty())
        return *session->email;
    if (session->name && !session->name->isEmpty())
        return *session->name;
    return kavu::tr("Cuenta creada");
}

QString SignInViewModel::signInError()
{
    return m_account ? m_account->signInErrorText() : QString();
}

void SignInViewModel::signIn(const QString& provider)
{
    Account* signingAccount = account();
    // A second press during a sign-in is ignored. The account has been adopted by then, even if no
    // model is set.
    if (!m_model || signingAccount->isSigningIn())
        return;
    // Any text other than "apple" chooses Google.
    const Account::Provider chosen = provider == QStringLiteral("apple") ? Account::Provider::apple
                                                                          : Account::Provider::google;
    AccountActions::signIn(*m_model, *signingAccount, chosen);
}

void SignInViewModel::cancelSignIn()
{
    if (m_account)
        m_account->cancelSignIn();
}

void SignInViewModel::signOut()
{
    if (m_model)
        AccountActions::signOut(*m_model, *account());
}

} // namespace kavu
