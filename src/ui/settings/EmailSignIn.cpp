/*
 * Drives a two-step e-mail sign-in: send() asks the account for a code and verify() hands the
 * typed code back. Both raise m_working before waiting, then store the error text or an empty
 * message, lower the flag and emit changed() and finished(). The account's own signals are passed
 * on as changed(), so the properties that depend on it are read again.
 */
#include "EmailSignIn.h"

#include "backend/Account.h"
#include "model/AppModel.h"

#include <QCoroTask>

namespace kavu {

EmailSignIn::EmailSignIn(QObject* parent)
    : QObject(parent)
{
}

QObject* EmailSignIn::modelObject() const
{
    return m_model.data();
}

void EmailSignIn::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void EmailSignIn::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    m_model = model;
    emit modelChanged();
}

QObject* EmailSignIn::accountObject() const
{
    return m_account.data();
}

void EmailSignIn::setAccountObject(QObject* account)
{
    setAccount(qobject_cast<Account*>(account));
}

void EmailSignIn::setAccount(Account* account)
{
    if (account == m_account)
        return;
    // Without this the previous account would go on triggering changed() here.
    if (m_account)
        disconnect(m_account, nullptr, this, nullptr);
    m_account = account;
    if (account) {
        connect(account, &Account::emailCodeSentToChanged, this, &EmailSignIn::changed);
        connect(account, &Account::isSigningInChanged, this, &EmailSignIn::changed);
    }
    emit accountChanged();
    emit changed();
}

Account* EmailSignIn::account()
{
    // The shared account is bound on first need, which also connects its signals; until then
    // codeSentTo() is empty.
    if (!m_account)
        setAccount(&Account::shared());
    return m_account.data();
}

void EmailSignIn::setEmail(const QString& email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit changed();
}

void EmailSignIn::setCode(const QString& code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit changed();
}

QString EmailSignIn::codeSentTo()
{
    return m_account ? m_account->emailCodeSentToText() : QString();
}

bool EmailSignIn::canSend()
{
    // A sign-in already running on the account blocks sending too, even if this copy did not start
    // it.
    return !m_working && !(m_account && m_account->isSigningIn()) && m_email.contains(u'@');
}

int EmailSignIn::digitCount(const QString& text)
{
    int count = 0;
    // "123 456" counts as 6, so a code typed with a space can still be confirmed.
    for (const QChar c : text)
        if (c.isDigit())
            ++count;
    return count;
}

bool EmailSignIn::canConfirm() const
{
    return !m_working && digitCount(m_code) >= 6;
}

void EmailSignIn::send(const QString& address)
{
    // The object comes in as a parameter because parameters are copied into the coroutine, while
    // captures would be gone with the temporary lambda after the first suspension.
    [](QPointer<EmailSignIn> self, QString address) -> QCoro::Task<void> {
        self->m_working = true;
        emit self->changed();
        const std::optional<QString> error = co_await self->account()->sendEmailCode(address);
        if (!self)
            co_return;
        self->m_message = error.value_or(QString());
        self->m_working = false;
        emit self->changed();
        emit self->finished();
    }(this, address);
}

void EmailSignIn::resend()
{
    send(account()->emailCodeSentToText());
}

void EmailSignIn::verify()
{
    [](QPointer<EmailSignIn> self) -> QCoro::Task<void> {
        self->m_working = true;
        emit self->changed();
        const std::optional<QString> error = co_await self->account()->verifyEmailCode(self->m_code);
        if (!self)
            co_return;
        self->m_message = error.value_or(QString());
        if (!error) {
            // Only success empties the field; after an error the typed code stays for correction.
            self->m_code.clear();
            if (self->m_model)
                self->m_model->setSummaryEngine(SummaryEngine::claude);
        }
        self->m_working = false;
        emit self->changed();
        emit self->finished();
    }(this);
}

void EmailSignIn::useAnotherAddress()
{
    account()->clearEmailCode();
    m_code.clear();
    m_message.clear();
    emit changed();
}

} // namespace kavu
