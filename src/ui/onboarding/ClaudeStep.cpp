/*
 * Runs the onboarding step that sets up cloud summaries, with the user's own API key or with an
 * account, depending on whether a backend configuration exists. In key mode saveAndTest sends one
 * request with the typed key and writes it to the keychain once that request succeeds. In account
 * mode the texts and flags are read from Account on demand, and its signals are passed on as
 * accountStateChanged. Both coroutines hold QPointers, because the step or the account may be
 * destroyed separately.
 */
#include "ui/onboarding/ClaudeStep.h"

#include "backend/Account.h"
#include "backend/KeychainStore.h"
#include "foundation/AppLanguage.h"
#include "model/AppModel.h"
#include "model/ErrorText.h"
#include "summaries/ClaudeClient.h"

#include <QDesktopServices>
#include <QUrl>

#include <QCoroTask>

namespace kavu {

ClaudeStep::ClaudeStep(QObject* parent)
    : QObject(parent)
{
}

QObject* ClaudeStep::modelObject() const
{
    return m_model.data();
}

void ClaudeStep::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void ClaudeStep::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    m_model = model;
    emit modelChanged();
}

QObject* ClaudeStep::accountObject() const
{
    return m_account.data();
}

void ClaudeStep::setAccountObject(QObject* account)
{
    setAccount(qobject_cast<Account*>(account));
}

void ClaudeStep::setAccount(Account* account)
{
    if (m_account == account)
        return;
    if (m_account)
        disconnect(m_account, nullptr, this, nullptr);
    m_account = account;
    if (m_account) {
        // The loop needs signals of one member pointer type; one with other arguments needs its
        // own connect.
        for (auto signal : {&Account::sessionChanged, &Account::emailCodeSentToChanged, &Account::signInErrorChanged})
            connect(m_account, signal, this, &ClaudeStep::accountStateChanged);
    }
    // The account can change the mode, so the connected flag is worked out again before the
    // signals make views read it.
    readStoredKey();
    emit accountChanged();
    emit accountStateChanged();
    emit stateChanged();
}

bool ClaudeStep::ownKeyMode() const
{
    // True when there is no configuration; without an account the static one decides.
    return !(m_account ? m_account->configuration() : Account::config()).has_value();
}

void ClaudeStep::readStoredKey()
{
    // With a backend a stored key does not count.
    const std::optional<QString> stored = ownKeyMode() ? KeychainStore::read(KeychainStore::apiKeyAccount) : std::nullopt;
    // An empty stored value counts as no key.
    m_connected = stored && !stored->isEmpty();
}

void ClaudeStep::setApiKey(const QString& key)
{
    if (m_apiKey == key)
        return;
    m_apiKey = key;
    emit apiKeyChanged();
}

bool ClaudeStep::signedIn() const
{
    return m_account && m_account->isSignedIn();
}

QString ClaudeStep::signInError() const
{
    return m_account ? m_account->signInErrorText() : QString();
}

bool ClaudeStep::showsFeatures() const
{
    // True just in the last of header's three states: not signed in and no code sent.
    return !signedIn() && !(m_account && m_account->emailCodeSentTo());
}

QVariantMap ClaudeStep::header() const
{
    const auto make = [](const char* icon, const QString& title, const QString& subtitle) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("subtitle"), subtitle}};
    };
    // Tested first, so a signed-in account wins over a code still noted as sent.
    if (signedIn())
        return make("checkmark.seal", kavu::tr("Tu cuenta está lista"),
                    kavu::tr("Tus resúmenes se escriben en la nube con tu cuenta."));
    if (m_account && m_account->emailCodeSentTo())
        return make("envelope.badge", kavu::tr("Revisa tu correo"),
                    kavu::tr("Escribe el código de 6 dígitos que te mandamos."));
    return make("person.crop.circle.badge.plus", kavu::tr("Crea tu cuenta gratis"),
                kavu::tr("Con tu cuenta, Kavu escribe tus resúmenes en la nube."));
}

QString ClaudeStep::keyPrompt()
{
    return QStringLiteral(KAVU_PROVIDER_KEY_PREFIX) + QStringLiteral("…");
}

QString ClaudeStep::keyConsoleUrl()
{
    return QStringLiteral(KAVU_PROVIDER_KEY_CONSOLE_URL);
}

void ClaudeStep::appear()
{
    if (m_model)
        m_model->prepareTranscriptionModel();
}

void ClaudeStep::saveAndTest()
{
    // One test at a time: a second click during the request is dropped.
    if (m_isTesting)
        return;
    // Spaces and line breaks around a pasted key are cut, and this trimmed copy is both tested and
    // saved.
    const QString key = m_apiKey.trimmed();
    if (key.isEmpty()) {
        m_status = kavu::tr("Pega tu API key primero.");
        emit stateChanged();
        return;
    }
    m_isTesting = true;
    m_status.clear();
    emit stateChanged();
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame, while
    // captures would die with the temporary lambda at the first suspension.
    [](QPointer<ClaudeStep> self, QString key) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            co_await ClaudeClient::converse(QStringLiteral("Responde solo con OK."),
                                            {ClaudeClient::Turn{QStringLiteral("user"), QStringLiteral("ping")}}, 1024,
                                            std::nullopt, false, key);
        } catch (...) {
            // Catching everything here lets the code below run after a failure too, so isTesting
            // is reset.
            failure = errorText(std::current_exception());
        }
        // If the step is destroyed during the request, the key is not saved, even when it passed.
        if (!self)
            co_return;
        if (failure) {
            self->m_status = *failure;
        } else if (const auto saved = KeychainStore::save(key, KeychainStore::apiKeyAccount); !saved) {
            // The key passed but could not be stored: the field keeps it for another try, and
            // connected is not set.
            self->m_status = saved.error().message;
        } else {
            self->m_connected = true;
            // Empties the field even if it was edited during the request; the saved key is the one
            // taken at the start.
            self->m_apiKey.clear();
            emit self->apiKeyChanged();
            self->m_status = kavu::tr("Conectado.");
        }
        self->m_isTesting = false;
        emit self->stateChanged();
    }(this, key);
}

void ClaudeStep::useAnotherKey()
{
    // Changes the flag in memory alone, so a later readStoredKey in key mode can find the stored
    // key and set it again.
    m_connected = false;
    m_status.clear();
    setApiKey(QString());
    emit stateChanged();
}

void ClaudeStep::signIn(const QString& provider)
{
    if (!m_account || m_account->isSigningIn())
        return;
    // Any name other than "apple" selects Google.
    const Account::Provider chosen = provider == u"apple" ? Account::Provider::apple : Account::Provider::google;
    [](QPointer<Account> account, Account::Provider provider) -> QCoro::Task<void> {
        if (account)
            co_await account->signIn(provider);
    }(m_account, chosen);
}

void ClaudeStep::openKeyConsole()
{
    QDesktopServices::openUrl(QUrl(keyConsoleUrl()));
}

} // namespace kavu
