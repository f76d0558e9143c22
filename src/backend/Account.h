#pragma once

#include "AccountError.h"
#include "BearerTokenSource.h"
#include "BuildConfig.h"
#include "ResumeOnce.h"

#include <QDateTime>
#include <QObject>
#include <QProcessEnvironment>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace kavu {

class Clock;
class TelemetrySink;
class UrlOpener;

// The user's account with the maker's backend: where the backend is, the
// signed-in session kept in the keyring, a valid access token on request,
// and the sign-in and sign-out flows. Lives on the main thread.
class Account final : public QObject, public BearerTokenSource {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY sessionChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY isSigningInChanged)
    Q_PROPERTY(QString signInError READ signInErrorText NOTIFY signInErrorChanged)
    Q_PROPERTY(QString emailCodeSentTo READ emailCodeSentToText NOTIFY emailCodeSentToChanged)

public:
    struct Config {
        QUrl url;
        QString publishableKey;

        // The build's values win; the environment fills in what the build
        // leaves empty.
        static std::optional<Config> load(const BuildConfig& build, const QProcessEnvironment& environment);
        static std::optional<Config> load();
    };

    struct Session {
        QString accessToken;
        QString refreshToken;
        QDateTime expiresAt;
        std::optional<QString> email;
        std::optional<QString> name;

        QByteArray toStoredJson() const;
        static std::optional<Session> fromStoredJson(const QByteArray& text);
    };

    enum class Provider { apple, google };
    static QString storedString(Provider provider);
    static QString shownName(Provider provider);

    using QueryItems = std::vector<std::pair<QString, QString>>;

    Account(std::optional<Config> config, QNetworkAccessManager* network, const Clock& clock, UrlOpener& opener,
            TelemetrySink* telemetry, QObject* parent = nullptr);
    ~Account() override;

    // The process's account, with the configuration read once.
    static Account& shared();
    static const std::optional<Config>& config();
    static bool emailSignInEnabled();
    // The sink that hears of an e-mail sign-in.
    void setTelemetry(TelemetrySink* telemetry);

    const std::optional<Config>& configuration() const { return m_config; }
    const std::optional<Session>& session() const { return m_session; }
    bool isSignedIn() const { return m_session.has_value(); }
    bool isSigningIn() const { return m_isSigningIn; }
    std::optional<Provider> signingInWith() const { return m_signingInWith; }
    const std::optional<QString>& signInError() const { return m_signInError; }
    QString signInErrorText() const { return m_signInError.value_or(QString()); }
    const std::optional<QString>& emailCodeSentTo() const { return m_emailCodeSentTo; }
    QString emailCodeSentToText() const { return m_emailCodeSentTo.value_or(QString()); }

    // A valid access token, refreshed through one shared request when it
    // expires within a minute or when asked to.
    QCoro::Task<std::expected<QString, AccountError>> accessToken(bool forceRefresh = false);

    // Browser sign-in with a PKCE code exchange; true when a session was stored.
    QCoro::Task<bool> signIn(Provider provider);
    // A kavu://auth-callback address handed over by the desktop. Accepted
    // only while a sign-in waits, and only once.
    bool handleCallback(const QUrl& url);
    // Gives up the sign-in waiting for the browser; no error is shown.
    void cancelSignIn();
    // How long a browser sign-in waits for its callback before it ends as
    // not completed: a closed browser tab sends nothing.
    void setSignInTimeout(std::chrono::milliseconds timeout) { m_signInTimeout = timeout; }
    static constexpr std::chrono::milliseconds defaultSignInTimeout{std::chrono::minutes(5)};

    QCoro::Task<std::optional<QString>> sendEmailCode(QString address);
    QCoro::Task<std::optional<QString>> verifyEmailCode(QString code);
    // Back to the address entry: forgets where the last code went.
    void clearEmailCode() { setEmailCodeSentTo(std::nullopt); }
    void signOut();

    // BearerTokenSource
    bool hasSession() const override { return isSignedIn(); }
    QCoro::Task<std::optional<QString>> bearerToken() override;

    // PKCE (RFC 7636): 43 characters of unpadded base64url each.
    static std::optional<QString> randomVerifier();
    static QString challenge(const QString& verifier);
    std::optional<QUrl> authorizeURL(Provider provider, const QString& challenge) const;

    static QString sessionEndedMessage();

signals:
    void sessionChanged();
    void isSigningInChanged();
    void signingInWithChanged();
    void signInErrorChanged();
    void emailCodeSentToChanged();

private:
    struct RefreshState;
    struct WebWait;

    std::optional<Session> storedSession() const;
    void setSession(std::optional<Session> session);
    void store(Session session);
    void setSigningIn(bool value, std::optional<Provider> provider);
    void setSignInError(std::optional<QString> text);
    void setEmailCodeSentTo(std::optional<QString> address);
    QCoro::Task<std::expected<Session, AccountError>> token(QString path, QueryItems query,
                                                            std::vector<std::pair<QString, QString>> body);
    QCoro::Task<std::expected<QUrl, AccountError>> openWebSignIn(QUrl address);
    QUrl endpoint(const QString& path) const;

    std::optional<Config> m_config;
    QNetworkAccessManager* m_network;
    const Clock& m_clock;
    UrlOpener& m_opener;
    TelemetrySink* m_telemetry;

    std::optional<Session> m_session;
    bool m_isSigningIn = false;
    std::optional<Provider> m_signingInWith;
    std::optional<QString> m_signInError;
    std::shared_ptr<WebWait> m_webWait;
    std::chrono::milliseconds m_signInTimeout = defaultSignInTimeout;
    std::shared_ptr<RefreshState> m_refreshing;
    std::optional<QString> m_emailCodeSentTo;
};

} // namespace kavu
