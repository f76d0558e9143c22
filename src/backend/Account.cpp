/*
 * Keeps the user's Kavu session: it signs in through the browser or an emailed code, hands out
 * access tokens and renews them before they expire. Both ways of signing in, and the refresh, end
 * in one token request whose reply becomes a session, which is then held in memory and saved to
 * the keyring. The web sign-in is a coroutine that sleeps until the callback URL, a cancel or a
 * timeout ends it, whichever is first. State can change during any wait, so the refresh compares
 * its refresh token with the current one before it stores or clears anything.
 */
#include "Account.h"

#include "KeychainStore.h"
#include "foundation/AppLanguage.h"
#include "foundation/Clock.h"
#include "foundation/JsonReader.h"
#include "foundation/NetworkErrorText.h"
#include "foundation/Log.h"
#include "foundation/TelemetrySink.h"
#include "platform/UrlOpener.h"
#include "ReferenceDate.h"
#include "Telemetry.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <cmath>

namespace kavu {

namespace {

constexpr int kTimeoutMs = 60000;
// 366 days, or 31,622,400 seconds.
constexpr double kLongestTokenSeconds = 366.0 * 24 * 3600;

// The backend's own reasons go to the log under their own prefix and never
// reach the user.
void logBackend(const char* prefix, const QString& reason)
{
    qWarning().noquote() << QString::fromLatin1(prefix) + reason;
}

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A value of another type, such as a null email, counts as missing.
std::optional<QString> textAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// Picks the text for the log: error_description if asked for, then msg, then the bare status, as
// in "HTTP 500".
QString replyReason(const QJsonObject& body, int status, bool errorDescriptionFirst)
{
    if (errorDescriptionFirst)
        if (auto text = textAt(body, QStringLiteral("error_description")))
            return *text;
    if (auto text = textAt(body, QStringLiteral("msg")))
        return *text;
    return QStringLiteral("HTTP %1").arg(status);
}

// Anything but a JSON object, such as an HTML error page, becomes an empty object, so callers find
// no fields instead of having to handle a parse error.
QJsonObject replyObject(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? document.object() : QJsonObject();
}

// Empty when no HTTP answer arrived at all, which callers treat as a network failure and not as a
// refusal by the backend.
std::optional<int> httpStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional(status.toInt()) : std::nullopt;
}

} // namespace

// One token refresh that several accessToken() calls can share. The result is filled in before
// done() is emitted, so a caller that arrives late reads it without waiting for a signal that has
// already gone.
struct Account::RefreshState : QObject {
    Q_OBJECT
public:
    std::optional<std::expected<Session, AccountError>> result;
signals:
    void done();
};

// The pending browser sign-in. Callback, cancel, timeout and a failed launch all compete to end it
// through finish().
struct Account::WebWait : QObject {
    Q_OBJECT
public:
    // Only the first outcome is kept and announced; a later one gets false and changes nothing.
    // The result is set before the signal because the waiting coroutine reads it on waking.
    bool finish(std::expected<QUrl, AccountError> outcome)
    {
        if (!once.claim())
            return false;
        result = std::move(outcome);
        emit finished();
        return true;
    }
    ResumeOnce once;
    std::optional<std::expected<QUrl, AccountError>> result;
signals:
    void finished();
};

// ---- configuration and session ---------------------------------------------

std::optional<Account::Config> Account::Config::load(const BuildConfig& build, const QProcessEnvironment& environment)
{
    // A value built into the program wins over the environment. With neither there is no
    // configuration, and sign-in is refused.
    QString urlText;
    if (!build.backendURL.isEmpty())
        urlText = build.backendURL;
    else if (environment.contains(QStringLiteral("KAVU_BACKEND_URL")))
        urlText = environment.value(QStringLiteral("KAVU_BACKEND_URL"));
    else
        return std::nullopt;
    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !url.isValid())
        return std::nullopt;

    QString key;
    if (!build.backendKey.isEmpty())
        key = build.backendKey;
    else if (environment.contains(QStringLiteral("KAVU_BACKEND_KEY")))
        key = environment.value(QStringLiteral("KAVU_BACKEND_KEY"));
    else
        return std::nullopt;
    return Config{url, key};
}

std::optional<Account::Config> Account::Config::load()
{
    return load(BuildConfig::current(), QProcessEnvironment::systemEnvironment());
}

const std::optional<Account::Config>& Account::config()
{
    // Read once, on the first call; later changes to the environment have no effect in this
    // process.
    static const std::optional<Config> config = Config::load();
    return config;
}

bool Account::emailSignInEnabled()
{
    return BuildConfig::current().emailSignIn;
}

QByteArray Account::Session::toStoredJson() const
{
    QJsonObject object{
        {QStringLiteral("accessToken"), accessToken},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("expiresAt"), toReferenceSeconds(expiresAt)},
    };
    // Absent fields are left out instead of written empty, so fromStoredJson() gives them back as
    // absent.
    if (email)
        object.insert(QStringLiteral("email"), *email);
    if (name)
        object.insert(QStringLiteral("name"), *name);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Account::Session> Account::Session::fromStoredJson(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return std::nullopt;
    JsonObjectReader reader(document.object(), QStringLiteral("session"));
    Session session;
    session.accessToken = reader.requiredString(QStringLiteral("accessToken"));
    session.refreshToken = reader.requiredString(QStringLiteral("refreshToken"));
    session.expiresAt = fromReferenceSeconds(reader.requiredDouble(QStringLiteral("expiresAt")));
    session.email = reader.optionalString(QStringLiteral("email"));
    session.name = reader.optionalString(QStringLiteral("name"));
    // One verdict after all the reads: a stored session that fails it is treated as no session,
    // and the user has to sign in again.
    if (!reader.ok())
        return std::nullopt;
    return session;
}

// The backend's name for the provider, sent by authorizeURL(). It is not display text; shownName()
// is.
QString Account::storedString(Provider provider)
{
    return provider == Provider::apple ? QStringLiteral("apple") : QStringLiteral("google");
}

QString Account::shownName(Provider provider)
{
    return provider == Provider::apple ? QStringLiteral("Apple") : QStringLiteral("Google");
}

QString Account::sessionEndedMessage()
{
    return kavu::tr("Tu sesión de Kavu terminó. Vuelve a iniciar sesión en Ajustes › Cuenta.");
}

Account::Account(std::optional<Config> config, QNetworkAccessManager* network, const Clock& clock, UrlOpener& opener,
                 TelemetrySink* telemetry, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_network(network)
    , m_clock(clock)
    , m_opener(opener)
    , m_telemetry(telemetry)
{
    // Needs m_config, which is already set by now: without a configuration the keyring is not even
    // read.
    m_session = storedSession();
}

Account::~Account() = default;

Account& Account::shared()
{
    // Declared before the account, so they are destroyed after it; the account keeps a pointer to
    // one and a reference to the other.
    static QNetworkAccessManager network;
    static XdgUrlOpener opener;
    static Account account(config(), &network, Clock::system(), opener, &Telemetry::shared());
    return account;
}

void Account::setTelemetry(TelemetrySink* telemetry)
{
    m_telemetry = telemetry;
}

std::optional<Account::Session> Account::storedSession() const
{
    if (!m_config)
        return std::nullopt;
    const auto text = KeychainStore::read(KeychainStore::sessionAccount);
    if (!text)
        return std::nullopt;
    return Session::fromStoredJson(text->toUtf8());
}

// Changes memory only. Callers that store or end a session update the keyring themselves.
void Account::setSession(std::optional<Session> session)
{
    m_session = std::move(session);
    emit sessionChanged();
}

void Account::store(Session session)
{
    // A refresh reply may carry no user object, so the email and name already known are carried
    // over instead of being lost at each renewal.
    if (!session.email && m_session)
        session.email = m_session->email;
    if (!session.name && m_session)
        session.name = m_session->name;
    // Set before saving: if the keyring refuses, the session still works in this run and is only
    // missing at the next start.
    setSession(session);
    if (auto saved = KeychainStore::save(QString::fromUtf8(session.toStoredJson()), KeychainStore::sessionAccount); !saved)
        logWarning(QStringLiteral("no se pudo guardar la sesión en el anillo de claves: %1").arg(saved.error().message));
}

// Each property signals only on a real change. Both fields are compared separately, since a
// provider can change while the flag does not.
void Account::setSigningIn(bool value, std::optional<Provider> provider)
{
    if (m_isSigningIn != value) {
        m_isSigningIn = value;
        emit isSigningInChanged();
    }
    if (m_signingInWith != provider) {
        m_signingInWith = provider;
        emit signingInWithChanged();
    }
}

void Account::setSignInError(std::optional<QString> text)
{
    if (m_signInError == text)
        return;
    m_signInError = std::move(text);
    emit signInErrorChanged();
}

void Account::setEmailCodeSentTo(std::optional<QString> address)
{
    if (m_emailCodeSentTo == address)
        return;
    m_emailCodeSentTo = std::move(address);
    emit emailCodeSentToChanged();
}

// Appends to whatever path the configured address has: "/api" gives "/api/auth/v1/token", and an
// empty path gives "/auth/v1/token". m_config must be set; every caller checks it first.
QUrl Account::endpoint(const QString& path) const
{
    QUrl url = m_config->url;
    QString base = url.path();
    if (!base.endsWith(u'/'))
        base += u'/';
    url.setPath(base + path);
    return url;
}

// Posts the fields as JSON and turns the reply into a session without storing it. The arguments
// are taken by value because a coroutine outlives the caller's temporaries while it waits.
QCoro::Task<std::expected<Account::Session, AccountError>> Account::token(QString path, QueryItems query,
                                                                           std::vector<std::pair<QString, QString>> body)
{
    QUrl url = endpoint(path);
    if (!query.empty()) {
        QUrlQuery items(url);
        // Values are encoded first, so that an "&" or "=" inside one cannot split the query.
        for (const auto& [name, value] : query)
            items.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(items);
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setRawHeader("apikey", m_config->publishableKey.toUtf8());
    request.setRawHeader("content-type", "application/json");
    QJsonObject json;
    for (const auto& [name, value] : body)
        json.insert(name, value);

    // Released with deleteLater because the coroutine may resume from within the reply's own
    // finished signal, where deleting it at once is not allowed.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network->post(request, QJsonDocument(json).toJson(QJsonDocument::Compact)), [](QNetworkReply* r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();

    // Qt reports HTTP statuses such as 400 as errors too. Checking for a status first keeps those
    // apart from a connection that failed, whose error carries no status.
    const std::optional<int> httpCode = httpStatus(reply.get());
    if (!httpCode && reply->error() != QNetworkReply::NoError)
        co_return std::unexpected(
            AccountError{ErrorText::network(reply->error(), reply->errorString(), QStringLiteral("cuenta")), std::nullopt});
    const int status = httpCode.value_or(0);
    const QJsonObject object = replyObject(reply->readAll());

    const auto access = textAt(object, QStringLiteral("access_token"));
    const auto refresh = textAt(object, QStringLiteral("refresh_token"));
    // A token lives minutes to days: a lifetime outside that (negative,
    // beyond a year, not a finite number) makes the reply malformed.
    const QJsonValue expiresIn = object.value(QStringLiteral("expires_in"));
    // Without a numeric expires_in the token is taken to last an hour, and the expiry is set to
    // now plus 3,600,000 ms.
    const double seconds = expiresIn.isDouble() ? expiresIn.toDouble() : 3600.0;
    const bool lifetimeUsable = std::isfinite(seconds) && seconds >= 0 && seconds <= kLongestTokenSeconds;
    if (status == 200 && !object.isEmpty() && access && refresh && !lifetimeUsable)
        logBackend("Kavu sign-in: ", QStringLiteral("expires_in fuera de rango (%1)").arg(seconds));
    else if (status == 200 && !object.isEmpty() && access && refresh) {
        Session session{*access, *refresh, m_clock.now().addMSecs(qint64(std::llround(seconds * 1000.0))), std::nullopt,
                        std::nullopt};
        const QJsonValue user = object.value(QStringLiteral("user"));
        if (user.isObject()) {
            session.email = textAt(user.toObject(), QStringLiteral("email"));
            const QJsonValue metadata = user.toObject().value(QStringLiteral("user_metadata"));
            if (metadata.isObject()) {
                session.name = textAt(metadata.toObject(), QStringLiteral("full_name"));
                if (!session.name)
                    session.name = textAt(metadata.toObject(), QStringLiteral("name"));
            }
        }
        co_return session;
    } else {
        // Covers a status other than 200 as well as a 200 whose reply lacks either token.
        logBackend("Kavu sign-in: ", replyReason(object, status, true));
    }
    // The status goes along so that callers can tell a refusal from a passing fault: accessToken()
    // looks for 400 and 401, verifyEmailCode() for 400 and 403.
    co_return std::unexpected(AccountError{kavu::tr("No se pudo iniciar sesión. Revisa tu conexión e intenta de nuevo."), status});
}

// ---- access token ------------------------------------------------------------

QCoro::Task<std::expected<QString, AccountError>> Account::accessToken(bool forceRefresh)
{
    // Looks in the keyring again, so a session that could not be read at construction can still be
    // picked up.
    if (!m_session) {
        if (auto stored = storedSession())
            setSession(std::move(stored));
    }
    if (!m_config || !m_session)
        co_return std::unexpected(AccountError{sessionEndedMessage(), std::nullopt});
    // A copy, because m_session may be replaced or cleared during the waits below, and the refresh
    // token sent has to be compared with it afterwards.
    const Session current = *m_session;
    // A token with a minute or less left counts as expired, so it does not run out on its way to
    // the backend: 61 seconds left returns it, 59 renews it.
    if (!forceRefresh && m_clock.now().msecsTo(current.expiresAt) > 60000)
        co_return current.accessToken;

    std::expected<Session, AccountError> outcome = std::unexpected(AccountError{});
    if (auto state = m_refreshing) {
        // Join the refresh already under way; its owner stores the result.
        if (!state->result)
            co_await qCoro(state.get(), &RefreshState::done);
        outcome = *state->result;
        if (outcome)
            co_return outcome->accessToken;
    } else {
        // Published in m_refreshing before the wait, so that a call made meanwhile joins in. Two
        // refreshes at once would send the same refresh token twice.
        state = std::make_shared<RefreshState>();
        m_refreshing = state;
        outcome = co_await token(QStringLiteral("auth/v1/token"), {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}},
                                 {{QStringLiteral("refresh_token"), current.refreshToken}});
        // The order matters: the result must be there before waiters wake, and m_refreshing must
        // be empty so that a call made on waking starts a new refresh instead of joining this
        // finished one.
        state->result = outcome;
        m_refreshing.reset();
        emit state->done();
        if (outcome) {
            if (m_session && m_session->refreshToken == current.refreshToken) {
                store(*outcome);
                co_return outcome->accessToken;
            }
            // Signed out or in anew meanwhile: this session must not come back.
            co_return std::unexpected(AccountError{sessionEndedMessage(), std::nullopt});
        }
    }

    const AccountError& failure = outcome.error();
    // Only these two mean that the refresh token was refused. A network failure or a 500 leaves
    // the session in place, and a later call can try again.
    if (failure.status == 400 || failure.status == 401) {
        // If the user signed in anew during the wait, the refusal concerns the old token and the
        // new session stays.
        if (m_session && m_session->refreshToken == current.refreshToken) {
            setSession(std::nullopt);
            KeychainStore::remove(KeychainStore::sessionAccount);
        }
        co_return std::unexpected(AccountError{sessionEndedMessage(), std::nullopt});
    }
    co_return std::unexpected(failure);
}

// For callers that only need a token or nothing; the reason for a failure is dropped.
QCoro::Task<std::optional<QString>> Account::bearerToken()
{
    auto token = co_await accessToken(false);
    if (!token)
        co_return std::nullopt;
    co_return *token;
}

// ---- sign-in ---------------------------------------------------------------

std::optional<QString> Account::randomVerifier()
{
    // 32 random bytes, filled as eight 32-bit numbers, become 43 characters of unpadded base64url,
    // the shortest verifier PKCE allows.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return base64Url(bytes);
}

// Hashes the verifier's text and not the 32 bytes behind it, since the text is what signIn() later
// sends for the backend to check.
QString Account::challenge(const QString& verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

std::optional<QUrl> Account::authorizeURL(Provider provider, const QString& challengeText) const
{
    if (!m_config)
        return std::nullopt;
    QUrl url = endpoint(QStringLiteral("auth/v1/authorize"));
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QUrlQuery query;
    const auto add = [&](const QString& name, const QString& value) {
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("provider"), storedString(provider));
    add(QStringLiteral("redirect_to"), QStringLiteral("kavu://auth-callback"));
    add(QStringLiteral("code_challenge"), challengeText);
    // Has to agree with the SHA-256 hash in challenge().
    add(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    url.setQuery(query);
    return url;
}

QCoro::Task<std::expected<QUrl, AccountError>> Account::openWebSignIn(QUrl address)
{
    auto wait = std::make_shared<WebWait>();
    // Lets handleCallback() and cancelSignIn() reach this wait. It stays set after the sign-in
    // ends, and finish() then refuses any further outcome, a late timeout included.
    m_webWait = wait;
    if (!m_opener.open(address))
        wait->finish(std::unexpected(AccountError{kavu::tr("No se pudo abrir el inicio de sesión."), std::nullopt}));
    // An abandoned browser page never calls back; without an end the
    // button would wait for good and refuse every later sign-in.
    QTimer::singleShot(m_signInTimeout, wait.get(), [weak = std::weak_ptr<WebWait>(wait)] {
        if (const auto waiting = weak.lock())
            waiting->finish(std::unexpected(AccountError{kavu::tr("No se completó el inicio de sesión."), std::nullopt}));
    });
    // If the browser failed to open, the result is already there and its signal has passed;
    // waiting for it now would never end.
    if (!wait->result)
        co_await qCoro(wait.get(), &WebWait::finished);
    co_return *wait->result;
}

// True only if this URL ended a pending sign-in. A wrong scheme or host, or a callback after the
// end, leaves everything as it was.
bool Account::handleCallback(const QUrl& url)
{
    if (!m_webWait || m_webWait->once.isDone())
        return false;
    if (url.scheme() != u"kavu" || url.host() != u"auth-callback")
        return false;
    return m_webWait->finish(url);
}

// The message is empty and the cancelled flag set, so signIn() shows no error. Once the callback
// has arrived, a cancel no longer stops the token exchange.
void Account::cancelSignIn()
{
    if (m_webWait)
        m_webWait->finish(std::unexpected(AccountError{QString(), std::nullopt, true}));
}

QCoro::Task<bool> Account::signIn(Provider provider)
{
    // One web sign-in at a time: a second call returns false without touching the first one's
    // state or error text.
    if (!m_config || m_isSigningIn)
        co_return false;
    setSigningIn(true, provider);
    setSignInError(std::nullopt);

    // Kept in the coroutine through the whole browser trip. The address carries only its hash; the
    // verifier itself goes out with the code in the token request.
    const std::optional<QString> verifier = randomVerifier();
    const std::optional<QUrl> address = verifier ? authorizeURL(provider, challenge(*verifier)) : std::nullopt;
    if (!address) {
        setSignInError(kavu::tr("No se pudo iniciar sesión. Intenta de nuevo."));
        setSigningIn(false, std::nullopt);
        co_return false;
    }

    std::expected<Session, AccountError> outcome = std::unexpected(AccountError{});
    const auto callback = co_await openWebSignIn(*address);
    if (!callback) {
        outcome = std::unexpected(callback.error());
    } else {
        std::optional<QString> code;
        std::optional<QString> description;
        bool sawCode = false;
        for (const auto& [name, value] : QUrlQuery(*callback).queryItems(QUrl::FullyDecoded)) {
            // Only the first "code" counts, even when empty: "?code=&code=abc" yields no code and
            // ends as a failed sign-in.
            if (name == u"code" && !sawCode) {
                sawCode = true;
                if (!value.isEmpty())
                    code = value;
            } else if (name == u"error_description" && !description) {
                description = value;
            }
        }
        if (code) {
            outcome = co_await token(QStringLiteral("auth/v1/token"), {{QStringLiteral("grant_type"), QStringLiteral("pkce")}},
                                     {{QStringLiteral("auth_code"), *code}, {QStringLiteral("code_verifier"), *verifier}});
        } else {
            // The reason given in the callback is only logged; the user sees a general text that
            // names the provider.
            if (description && !description->isEmpty())
                logBackend("Kavu sign-in: ", *description);
            outcome = std::unexpected(AccountError{kavu::tr("%1 no completó el inicio de sesión.").arg(shownName(provider)), std::nullopt});
        }
    }

    if (outcome) {
        // Stored before the flag drops, so whoever reacts to the end of signing in finds the
        // session in place.
        store(*outcome);
        setSigningIn(false, std::nullopt);
        co_return true;
    }
    if (!outcome.error().cancelled)
        setSignInError(outcome.error().message);
    setSigningIn(false, std::nullopt);
    co_return false;
}

QCoro::Task<std::optional<QString>> Account::sendEmailCode(QString address)
{
    // The trimmed, lowercase form is also what m_emailCodeSentTo keeps, so verifyEmailCode() sends
    // the same address the code was requested for.
    const QString normalized = address.trimmed().toLower();
    if (!normalized.contains(u'@') || !normalized.contains(u'.') || !m_config)
        co_return kavu::tr("Escribe un correo válido.");

    QNetworkRequest request(endpoint(QStringLiteral("auth/v1/otp")));
    request.setTransferTimeout(kTimeoutMs);
    request.setRawHeader("apikey", m_config->publishableKey.toUtf8());
    request.setRawHeader("content-type", "application/json");
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), normalized}}).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network->post(request, body),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();

    const std::optional<int> status = httpStatus(reply.get());
    if (!status && reply->error() != QNetworkReply::NoError)
        co_return ErrorText::network(reply->error(), reply->errorString(), QStringLiteral("código de acceso"));
    // An empty return means success; any text returned is meant for the user.
    if (status == 200) {
        setEmailCodeSentTo(normalized);
        co_return std::nullopt;
    }
    // Too many requests: asking again at once would not help, so the text says to wait.
    if (status == 429)
        co_return kavu::tr("Ya te mandamos varios códigos. Espera unos minutos y vuelve a intentarlo.");
    logBackend("Kavu email code: ", replyReason(replyObject(reply->readAll()), status.value_or(0), false));
    co_return kavu::tr("No se pudo enviar el código. Intenta de nuevo en un momento.");
}

QCoro::Task<std::optional<QString>> Account::verifyEmailCode(QString code)
{
    QString digits;
    // Drops spaces and dashes from a pasted code: "123-456" becomes "123456".
    for (const char32_t c : code.toUcs4()) {
        if (QChar::isNumber(c))
            digits += QString::fromUcs4(&c, 1);
    }
    // Needs an earlier sendEmailCode() that succeeded, as the address comes from there. Length is
    // counted in code points, not UTF-16 units.
    if (!m_emailCodeSentTo || !m_config || digits.toUcs4().size() < 6)
        co_return kavu::tr("Escribe el código de 6 dígitos del correo.");

    // Copied because another request for a code could change the member during the wait.
    const QString address = *m_emailCodeSentTo;
    // Set directly and not through setSigningIn(), which leaves m_signingInWith alone: no web
    // provider is involved here.
    m_isSigningIn = true;
    emit isSigningInChanged();
    const auto outcome = co_await token(QStringLiteral("auth/v1/verify"), {},
                                        {{QStringLiteral("type"), QStringLiteral("email")},
                                         {QStringLiteral("email"), address},
                                         {QStringLiteral("token"), digits}});
    m_isSigningIn = false;
    if (outcome) {
        store(*outcome);
        setEmailCodeSentTo(std::nullopt);
        if (m_telemetry)
            m_telemetry->track(QStringLiteral("signed_in"), {{QStringLiteral("provider"), QStringLiteral("email")}});
        // Sent only after the session is stored and the pending address cleared, so handlers of
        // this signal see the finished state.
        emit isSigningInChanged();
        co_return std::nullopt;
    }
    emit isSigningInChanged();
    // The backend refused the code itself. Other failures pass on the message token() prepared.
    if (outcome.error().status == 400 || outcome.error().status == 403)
        co_return kavu::tr("El código no es correcto o ya venció. Pide uno nuevo.");
    co_return outcome.error().message;
}

void Account::signOut()
{
    // The request is built first because it needs the access token that is cleared below.
    if (m_config && m_session) {
        QNetworkRequest request(endpoint(QStringLiteral("auth/v1/logout")));
        request.setTransferTimeout(kTimeoutMs);
        request.setRawHeader("apikey", m_config->publishableKey.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + m_session->accessToken.toUtf8());
        // Nobody waits for the backend's answer.
        QNetworkReply* reply = m_network->sendCustomRequest(request, "POST");
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    // Signing out takes effect here whatever the backend answers. A refresh still running finds
    // its session gone and does not store its result.
    setSession(std::nullopt);
    KeychainStore::remove(KeychainStore::sessionAccount);
}

} // namespace kavu

#include "Account.moc"
