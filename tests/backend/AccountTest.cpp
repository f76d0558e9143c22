/*
 * Drives an Account through token refresh, browser sign-in, e-mail codes and sign-out without a
 * real keyring, browser, clock or remote server. A test typically stores a session in the fake
 * keyring, makes an account, sets how the fake backend replies and waits for the coroutine. It
 * then checks the result, the requests that were sent and what the keyring holds. KeychainStore is
 * shared static state with a cache in front of the keyring, so a test that changes the stored
 * session after an account has read it must reset that cache first.
 */
#include "FakeBackend.h"
#include "FakeSecretBackend.h"
#include "support/RecordingTelemetry.h"

#include "backend/Account.h"
#include "backend/KeychainStore.h"
#include "foundation/Clock.h"
#include "platform/UrlOpener.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTimeZone>

#include <chrono>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace kavu;
using Request = test::FakeBackend::Request;
using Reply = test::FakeBackend::Reply;

namespace {

// The fixture's clock starts here and expected expiry times are offsets from it, so they can be
// compared exactly.
const QDateTime kNow(QDate(2025, 3, 7), QTime(14, 5, 9), QTimeZone::UTC);

// `extra` goes into the object as raw JSON, so it can carry values a JSON writer would refuse to
// produce. Passing it also replaces the default lifetime of 600 s, and an empty one adds no comma.
QByteArray tokenReply(const QString& access, const QString& refresh, const QByteArray& extra = "\"expires_in\":600")
{
    return "{\"access_token\":\"" + access.toUtf8() + "\",\"refresh_token\":\"" + refresh.toUtf8() + "\""
        + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

// Holds everything an account works with. Accounts are locals of the test body, so they are gone
// before the network, clock, opener and telemetry they were given.
class AccountTest : public ::testing::Test {
protected:
    // The backend is local, so a proxy configured on the machine must not come between.
    AccountTest() { network.setProxy(QNetworkProxy::NoProxy); }
    void SetUp() override
    {
        // The backend is swapped before the cache is cleared, so that nothing read through an
        // earlier keyring can answer for this one.
        KeychainStore::setBackendForTesting(&keyring);
        KeychainStore::resetCacheForTesting();
    }
    // The keyring dies with the fixture, while the store's pointer to it is static and would
    // otherwise be left dangling.
    void TearDown() override { KeychainStore::setBackendForTesting(nullptr); }

    // With `configured` false the account gets no address and no key at all, which is different
    // from having a wrong one.
    std::unique_ptr<Account> makeAccount(bool configured = true)
    {
        std::optional<Account::Config> config;
        if (configured)
            config = Account::Config{backend.url(), QStringLiteral("pk-test")};
        return std::make_unique<Account>(config, &network, clock, opener, &telemetry);
    }
    // Writes straight to the keyring, past the store and its cache, so it has to run before the
    // account reads its session. An offset of zero or less gives a token that has already expired.
    void storeSession(qint64 expiresInSeconds, const QString& email = QStringLiteral("ana@example.com"))
    {
        Account::Session session{QStringLiteral("old-access"), QStringLiteral("old-refresh"), kNow.addSecs(expiresInSeconds),
                                 email, QStringLiteral("Ana")};
        keyring.items[KeychainStore::sessionAccount] = session.toStoredJson();
    }

    test::FakeSecretBackend keyring;
    test::FakeBackend backend;
    QNetworkAccessManager network;
    FixedClock clock{kNow};
    FakeUrlOpener opener;
    test::RecordingTelemetry telemetry;
};

// The environment speaks only where the build says nothing, and the result needs both an address
// and a key.
TEST(AccountConfigTest, BuildValuesWinAndEnvironmentFillsIn)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("KAVU_BACKEND_URL"), QStringLiteral("https://env.example/"));
    env.insert(QStringLiteral("KAVU_BACKEND_KEY"), QStringLiteral("env-key"));

    auto fromEnv = Account::Config::load(BuildConfig{}, env);
    ASSERT_TRUE(fromEnv);
    EXPECT_EQ(fromEnv->url, QUrl(QStringLiteral("https://env.example/")));
    EXPECT_EQ(fromEnv->publishableKey, QStringLiteral("env-key"));

    auto built = Account::Config::load(BuildConfig{QStringLiteral("https://built.example"), QStringLiteral("built-key")}, env);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->url.host(), QStringLiteral("built.example"));
    EXPECT_EQ(built->publishableKey, QStringLiteral("built-key"));

    // A built address that is not an address gives nothing, even with the environment.
    EXPECT_FALSE(Account::Config::load(BuildConfig{QStringLiteral("http://exa mple:99999"), {}}, env));
    EXPECT_FALSE(Account::Config::load(BuildConfig{}, QProcessEnvironment()));

    // An address without a key makes no configuration, and a variable that is set but empty does
    // not count as an address.
    QProcessEnvironment onlyUrl;
    onlyUrl.insert(QStringLiteral("KAVU_BACKEND_URL"), QStringLiteral("https://env.example/"));
    EXPECT_FALSE(Account::Config::load(BuildConfig{}, onlyUrl));
    QProcessEnvironment emptyUrl = env;
    emptyUrl.insert(QStringLiteral("KAVU_BACKEND_URL"), QString());
    EXPECT_FALSE(Account::Config::load(BuildConfig{}, emptyUrl));
}

TEST(AccountSessionTest, StoredFormOmitsAbsentFieldsAndNeedsTheTokens)
{
    // One minute, 40 seconds and a half after the start of 2001 in UTC, which is the zero point of
    // the stored expiresAt. The number in the JSON is therefore 60 + 40 + 0.5 = 100.5.
    const QDateTime expires(QDate(2001, 1, 1), QTime(0, 1, 40, 500), QTimeZone::UTC);
    const Account::Session session{QStringLiteral("a"), QStringLiteral("r"), expires, std::nullopt, std::nullopt};
    const QJsonObject json = QJsonDocument::fromJson(session.toStoredJson()).object();
    EXPECT_EQ(json.value(QStringLiteral("expiresAt")).toDouble(), 100.5);
    EXPECT_FALSE(json.contains(QStringLiteral("email")));
    EXPECT_FALSE(json.contains(QStringLiteral("name")));
    const auto back = Account::Session::fromStoredJson(session.toStoredJson());
    ASSERT_TRUE(back);
    // The half second has to survive the round trip, so the stored form cannot be in whole
    // seconds.
    EXPECT_EQ(back->expiresAt, expires);

    EXPECT_FALSE(Account::Session::fromStoredJson(R"({"accessToken":"a","expiresAt":1})"));
    // A null e-mail reads the same as a missing one, while a missing refresh token, as above,
    // makes the whole session unreadable.
    const auto nulls = Account::Session::fromStoredJson(R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"email":null})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->email);
}

// The keyring holds a session good for another 3000 s, so what stops the account here is the
// missing configuration alone.
TEST_F(AccountTest, UnconfiguredAccountReadsNoSessionAndEndsTokens)
{
    storeSession(3000);
    auto account = makeAccount(false);
    EXPECT_FALSE(account->session());
    EXPECT_EQ(keyring.lookups, 0);
    // Forced, since that is the call which would otherwise contact the backend whatever the
    // token's age.
    auto token = QCoro::waitFor(account->accessToken(true));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().message, Account::sessionEndedMessage());
    EXPECT_TRUE(backend.requests.empty());
}

// The limit itself counts as too late: with 61 s left the stored token is handed out without a
// request, with 60 s left it is refreshed.
TEST_F(AccountTest, TokenIsRefreshedOnlyWithinTheLastMinute)
{
    storeSession(61);
    auto account = makeAccount();
    EXPECT_EQ(QCoro::waitFor(account->accessToken(false)).value(), QStringLiteral("old-access"));
    EXPECT_TRUE(backend.requests.empty());

    clock.advance(1); // exactly 60 s left
    backend.handler = [](const Request&) { return Reply{200, tokenReply("new-access", "new-refresh")}; };
    EXPECT_EQ(QCoro::waitFor(account->accessToken(false)).value(), QStringLiteral("new-access"));
    ASSERT_EQ(backend.requests.size(), 1u);
    EXPECT_EQ(backend.requests[0].path, QStringLiteral("/auth/v1/token"));
    EXPECT_EQ(backend.requests[0].query.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    EXPECT_EQ(backend.requests[0].json().value(QStringLiteral("refresh_token")).toString(), QStringLiteral("old-refresh"));
    EXPECT_EQ(backend.requests[0].header("apikey"), "pk-test");
    // A refresh is identified by the refresh token in the body and the publishable key in a
    // header. The expiring access token is not sent along.
    EXPECT_FALSE(backend.requests[0].hasHeader("authorization"));

    // Stored with the known e-mail and name, since the reply had no user.
    const auto stored = Account::Session::fromStoredJson(keyring.items[KeychainStore::sessionAccount]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, QStringLiteral("new-access"));
    EXPECT_EQ(stored->email, QStringLiteral("ana@example.com"));
    EXPECT_EQ(stored->name, QStringLiteral("Ana"));
    // The clock stands 1 s after kNow and the reply grants 600 s, which makes 601.
    EXPECT_EQ(stored->expiresAt, kNow.addSecs(601));

    // Forced refresh of a fresh token.
    EXPECT_EQ(QCoro::waitFor(account->accessToken(true)).value(), QStringLiteral("new-access"));
    // The token just received has its full 600 s left, so the second request comes from the forced
    // flag alone.
    EXPECT_EQ(backend.requests.size(), 2u);
}

// A QCoro task starts running when it is called, but the reply can arrive only once the event loop
// turns inside waitFor(). The three calls therefore overlap, and the later two, the forced one
// included, must wait for the first one's request instead of sending their own.
TEST_F(AccountTest, ConcurrentCallersShareOneRefresh)
{
    // Expired 5 s ago, so the unforced calls need a refresh too.
    storeSession(-5);
    auto account = makeAccount();
    backend.handler = [](const Request&) { return Reply{200, tokenReply("shared", "next")}; };
    auto first = account->accessToken(false);
    auto second = account->accessToken(false);
    auto forced = account->accessToken(true);
    EXPECT_EQ(QCoro::waitFor(first).value(), QStringLiteral("shared"));
    EXPECT_EQ(QCoro::waitFor(second).value(), QStringLiteral("shared"));
    EXPECT_EQ(QCoro::waitFor(forced).value(), QStringLiteral("shared"));
    EXPECT_EQ(backend.requests.size(), 1u);
}

// A 400 or 401 means the refresh token is no longer accepted, so the session is dropped from the
// account and from the keyring. A 500 says nothing about the token, so the session stays and a
// later try can succeed.
TEST_F(AccountTest, RefusedRefreshEndsTheSessionOtherFailuresKeepIt)
{
    for (const int status : {400, 401}) {
        SCOPED_TRACE(status);
        // The round before left its own state in the cache. Without the reset the new account
        // could read that instead of the session stored next.
        KeychainStore::resetCacheForTesting();
        storeSession(0);
        auto account = makeAccount();
        backend.handler = [status](const Request&) { return Reply{status, R"({"error_description":"bad token"})"}; };
        auto token = QCoro::waitFor(account->accessToken(false));
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error().message, Account::sessionEndedMessage());
        EXPECT_FALSE(account->session());
        EXPECT_EQ(keyring.items.count(KeychainStore::sessionAccount), 0u);
    }

    KeychainStore::resetCacheForTesting();
    storeSession(0);
    auto account = makeAccount();
    backend.handler = [](const Request&) { return Reply{500, "oops"}; };
    auto token = QCoro::waitFor(account->accessToken(false));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().message, QStringLiteral("No se pudo iniciar sesión. Revisa tu conexión e intenta de nuevo."));
    // The HTTP status travels in the error beside the message, so a caller can tell a server
    // failure from an ended session.
    EXPECT_EQ(token.error().status, 500);
    EXPECT_TRUE(account->session());
    // The stored copy must stay as well, or the user would be signed out at the next start.
    EXPECT_EQ(keyring.items.count(KeychainStore::sessionAccount), 1u);
}

TEST_F(AccountTest, RefreshReplyFields)
{
    struct Case {
        QByteArray extra;
        qint64 expiresIn;
        QString name;
    };
    // The first reply gives no lifetime, so 3600 s is assumed, and `full_name` wins over `name`.
    // In the second `full_name` is a number and not text, so `name` is used.
    const Case cases[] = {
        {R"("user":{"email":"b@x.io","user_metadata":{"full_name":"Bea Full","name":"Bea"}})", 3600, QStringLiteral("Bea Full")},
        {R"("expires_in":120,"user":{"email":"b@x.io","user_metadata":{"full_name":7,"name":"Bea"}})", 120, QStringLiteral("Bea")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.toStdString());
        KeychainStore::resetCacheForTesting();
        storeSession(0);
        auto account = makeAccount();
        backend.handler = [&](const Request&) { return Reply{200, tokenReply("n", "m", c.extra)}; };
        ASSERT_TRUE(QCoro::waitFor(account->accessToken(false)));
        EXPECT_EQ(account->session()->expiresAt, kNow.addSecs(c.expiresIn));
        EXPECT_EQ(account->session()->email, QStringLiteral("b@x.io"));
        EXPECT_EQ(account->session()->name, c.name);
    }
}

// A lifetime no token has is a malformed reply, on refresh as on sign-in:
// the stored session stays as it was and nothing overflows.
TEST_F(AccountTest, ATokenLifetimeOutOfRangeIsAMalformedReply)
{
    // 9.3e15 s is 9.3e18 ms, just more than the 9.22e18 a qint64 can hold, and 1e400 does not even
    // fit a double. 31708800 is an ordinary number but lies one day, 86400 s, above the limit
    // tested below.
    for (const QByteArray lifetime : {"9.3e15", "1e42", "-1e42", "-5", "1e400", "31708800"}) {
        SCOPED_TRACE(lifetime.toStdString());
        KeychainStore::resetCacheForTesting();
        storeSession(0);
        // Copied before the account runs, so the comparison below covers the exact bytes and not
        // just the tokens.
        const QByteArray stored = keyring.items[KeychainStore::sessionAccount];
        auto account = makeAccount();
        backend.handler = [&](const Request&) { return Reply{200, tokenReply("n", "m", "\"expires_in\":" + lifetime)}; };
        auto token = QCoro::waitFor(account->accessToken(false));
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error().message, QStringLiteral("No se pudo iniciar sesión. Revisa tu conexión e intenta de nuevo."));
        EXPECT_EQ(keyring.items[KeychainStore::sessionAccount], stored);
        EXPECT_EQ(account->session()->accessToken, QStringLiteral("old-access"));
    }
    // The longest accepted lifetime is a year and a day.
    KeychainStore::resetCacheForTesting();
    storeSession(0);
    auto account = makeAccount();
    // 366 * 86400 = 31622400, and the limit itself is still accepted.
    backend.handler = [&](const Request&) { return Reply{200, tokenReply("n", "m", "\"expires_in\":31622400")}; };
    ASSERT_TRUE(QCoro::waitFor(account->accessToken(false)));
    EXPECT_EQ(account->session()->expiresAt, kNow.addSecs(31622400));
}

// The reply is a good one that comes too late. It must be thrown away, or "late" would be written
// back to the keyring after the user signed out.
TEST_F(AccountTest, RefreshAfterSignOutDoesNotBringTheSessionBack)
{
    storeSession(0);
    auto account = makeAccount();
    backend.handler = [](const Request&) { return Reply{200, tokenReply("late", "late-r")}; };
    // The refresh is under way from this call on, but its reply cannot be handled before waitFor()
    // runs the event loop. The sign-out on the next line therefore always falls between the two.
    auto pending = account->accessToken(false);
    account->signOut();
    auto token = QCoro::waitFor(pending);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().message, Account::sessionEndedMessage());
    EXPECT_FALSE(account->session());
    EXPECT_EQ(keyring.items.count(KeychainStore::sessionAccount), 0u);
}

TEST_F(AccountTest, PkceValuesFollowRfc7636)
{
    // The worked pair from the RFC: the challenge is the SHA-256 of the verifier's text in
    // base64url, without padding.
    EXPECT_EQ(Account::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const QString verifier = Account::randomVerifier().value();
    // 43 characters is what 32 bytes take in unpadded base64url, 256 / 6 rounded up, and also the
    // shortest verifier the RFC allows.
    EXPECT_EQ(verifier.size(), 43);
    // These three belong to plain base64. In a URL they would need escaping or change their
    // meaning.
    EXPECT_FALSE(verifier.contains(u'+') || verifier.contains(u'/') || verifier.contains(u'='));
    EXPECT_NE(verifier, Account::randomVerifier().value());

    auto account = makeAccount();
    const QUrl url = account->authorizeURL(Account::Provider::google, QStringLiteral("abc-_")).value();
    EXPECT_EQ(url.path(), QStringLiteral("/auth/v1/authorize"));
    // Compared in encoded form, because the colon and slashes of the redirect address must be
    // escaped to stay inside their parameter. The challenge needs no escaping.
    EXPECT_EQ(url.query(QUrl::FullyEncoded),
              QStringLiteral("provider=google&redirect_to=kavu%3A%2F%2Fauth-callback&code_challenge=abc-_&code_challenge_method=s256"));
}

// The test plays the browser. signIn() opens the page and then waits, handleCallback() hands it
// the address the browser came back with, and signIn() goes on to exchange the code and its
// verifier for tokens.
TEST_F(AccountTest, WebSignInExchangesTheCallbackCode)
{
    auto account = makeAccount();
    backend.handler = [](const Request&) {
        return Reply{200, tokenReply("web", "web-r", R"("user":{"email":"c@x.io"})")};
    };
    // The task runs as far as its wait during this call, so the page is already open on the next
    // line.
    auto signIn = account->signIn(Account::Provider::apple);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(account->isSigningIn());
    EXPECT_EQ(account->signingInWith(), Account::Provider::apple);

    // A second sign-in while this one waits changes nothing.
    EXPECT_FALSE(QCoro::waitFor(account->signIn(Account::Provider::google)));
    EXPECT_EQ(account->signingInWith(), Account::Provider::apple);

    // An address that is not the app's own callback is turned down and leaves the wait running, as
    // the next line shows.
    EXPECT_FALSE(account->handleCallback(QUrl(QStringLiteral("https://evil.example/auth-callback?code=x"))));
    // True means that the address was taken, not that the sign-in works. The empty first code uses
    // up the wait, so the following callback is refused, and the second `code` is not tried in its
    // place.
    EXPECT_TRUE(account->handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=&code=later"))) == true);
    EXPECT_FALSE(account->handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=again"))));
    EXPECT_FALSE(QCoro::waitFor(signIn)); // first "code" had no value
    EXPECT_EQ(account->signInError(), QStringLiteral("Apple no completó el inicio de sesión."));
    // With no usable code there is nothing to exchange, so the failure is settled without the
    // backend.
    EXPECT_TRUE(backend.requests.empty());

    auto second = account->signIn(Account::Provider::google);
    // Kept from the opened page, to be matched with the verifier that is sent later.
    const QString challenge = QUrlQuery(opener.opened.back()).queryItemValue(QStringLiteral("code_challenge"));
    // Starting again clears the message of the failed attempt.
    EXPECT_EQ(account->signInError(), std::nullopt);
    EXPECT_TRUE(account->handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=the%20code&code=other"))));
    EXPECT_TRUE(QCoro::waitFor(second));
    ASSERT_EQ(backend.requests.size(), 1u);
    const Request& exchange = backend.requests[0];
    EXPECT_EQ(exchange.query.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("pkce"));
    // The first of the two codes is used, with its %20 decoded to a space.
    EXPECT_EQ(exchange.json().value(QStringLiteral("auth_code")).toString(), QStringLiteral("the code"));
    // The verifier must hash to the challenge the page was opened with. That ties the code to the
    // sign-in that asked for it, and a fresh verifier at this point would be refused by the
    // server.
    EXPECT_EQ(Account::challenge(exchange.json().value(QStringLiteral("code_verifier")).toString()), challenge);
    EXPECT_EQ(account->session()->email, QStringLiteral("c@x.io"));
    EXPECT_FALSE(account->isSigningIn());
    EXPECT_EQ(keyring.items.count(KeychainStore::sessionAccount), 1u);
}

// Cancelling is the user's own choice and leaves no message, while a browser that cannot be opened
// does. Either way the result is false.
TEST_F(AccountTest, CancelledOrUnopenableSignIn)
{
    auto account = makeAccount();
    auto cancelled = account->signIn(Account::Provider::google);
    account->cancelSignIn();
    EXPECT_FALSE(QCoro::waitFor(cancelled));
    EXPECT_EQ(account->signInError(), std::nullopt);
    EXPECT_FALSE(account->isSigningIn());
    // Nothing waits any more after the cancel, so a late callback is refused and cannot sign the
    // user in.
    EXPECT_FALSE(account->handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=late"))));

    opener.succeeds = false;
    EXPECT_FALSE(QCoro::waitFor(account->signIn(Account::Provider::google)));
    EXPECT_EQ(account->signInError(), QStringLiteral("No se pudo abrir el inicio de sesión."));

    // The temporary account lives until the end of the whole expression, and so until waitFor()
    // has its result.
    EXPECT_FALSE(QCoro::waitFor(makeAccount(false)->signIn(Account::Provider::apple)));
}

TEST_F(AccountTest, AnAbandonedBrowserSignInTimesOut)
{
    auto account = makeAccount();
    // Set before signIn() so that it applies to that wait. Nobody answers the page, so this
    // time-out is what ends it.
    account->setSignInTimeout(std::chrono::milliseconds(50));
    auto abandoned = account->signIn(Account::Provider::apple);
    EXPECT_TRUE(account->isSigningIn());
    EXPECT_FALSE(QCoro::waitFor(abandoned));
    EXPECT_EQ(account->signInError(), QStringLiteral("No se completó el inicio de sesión."));
    EXPECT_FALSE(account->isSigningIn());
    EXPECT_EQ(account->signingInWith(), std::nullopt);
    EXPECT_FALSE(account->handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=late"))));

    // The next sign-in is not refused, and its own wait is not ended by the
    // time-out of the earlier one.
    account->setSignInTimeout(std::chrono::minutes(5));
    backend.handler = [](const Request&) { return Reply{200, tokenReply("web", "web-r")}; };
    auto next = account->signIn(Account::Provider::google);
    EXPECT_TRUE(account->isSigningIn());
    EXPECT_EQ(account->signInError(), std::nullopt);
    EXPECT_TRUE(account->handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=fresh"))));
    EXPECT_TRUE(QCoro::waitFor(next));
    EXPECT_EQ(account->signInError(), std::nullopt);
}

TEST_F(AccountTest, EmailCodeIsSentNormalised)
{
    auto account = makeAccount();
    // Addresses are checked before anything is sent: "nobody" has no @ sign, and "a@b" has no dot
    // after it.
    EXPECT_EQ(QCoro::waitFor(account->sendEmailCode(QStringLiteral("nobody"))), QStringLiteral("Escribe un correo válido."));
    EXPECT_EQ(QCoro::waitFor(account->sendEmailCode(QStringLiteral("a@b"))), QStringLiteral("Escribe un correo válido."));
    EXPECT_TRUE(backend.requests.empty());

    // Surrounding blanks, the line break included, are trimmed and the letters lowered. The same
    // form is sent and remembered, so the later verification uses the address the code went to.
    EXPECT_EQ(QCoro::waitFor(account->sendEmailCode(QStringLiteral("  Ana@Example.COM \n"))), std::nullopt);
    ASSERT_EQ(backend.requests.size(), 1u);
    EXPECT_EQ(backend.requests[0].path, QStringLiteral("/auth/v1/otp"));
    EXPECT_EQ(backend.requests[0].json().value(QStringLiteral("email")).toString(), QStringLiteral("ana@example.com"));
    EXPECT_EQ(account->emailCodeSentTo(), QStringLiteral("ana@example.com"));

    // Too many requests gets its own advice, to wait. Other server failures share a general
    // message, and the server's own text, such as "smtp down", is not shown.
    backend.handler = [](const Request&) { return Reply{429, "{}"}; };
    EXPECT_EQ(QCoro::waitFor(account->sendEmailCode(QStringLiteral("b@example.com"))),
              QStringLiteral("Ya te mandamos varios códigos. Espera unos minutos y vuelve a intentarlo."));
    backend.handler = [](const Request&) { return Reply{500, R"({"msg":"smtp down"})"}; };
    EXPECT_EQ(QCoro::waitFor(account->sendEmailCode(QStringLiteral("b@example.com"))),
              QStringLiteral("No se pudo enviar el código. Intenta de nuevo en un momento."));
    // A failed send keeps the earlier address, so the code already mailed there can still be
    // entered.
    EXPECT_EQ(account->emailCodeSentTo(), QStringLiteral("ana@example.com"));
}

// There is no HTTP reply here, so the text comes from the kind of network error. It must be the
// app's own wording and not the one Qt supplies.
TEST_F(AccountTest, AnUnreachableServerIsToldInTheInterfaceLanguage)
{
    // A loopback port that was just closed refuses the connection.
    quint16 port = 0;
    {
        // Listening without a port number lets the system pick a free one, and leaving the scope
        // closes it again.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    // Built by hand, because makeAccount() would point at the fake backend, which does answer.
    Account account(Account::Config{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("pk-test")},
                    &network, clock, opener, &telemetry);
    EXPECT_EQ(QCoro::waitFor(account.sendEmailCode(QStringLiteral("ana@example.com"))),
              QStringLiteral("El servidor rechazó la conexión."));
}

TEST_F(AccountTest, EmailCodeVerification)
{
    auto account = makeAccount();
    const QString sixDigits = QStringLiteral("Escribe el código de 6 dígitos del correo.");
    EXPECT_EQ(QCoro::waitFor(account->verifyEmailCode(QStringLiteral("123456"))), sixDigits); // nothing sent yet
    ASSERT_EQ(QCoro::waitFor(account->sendEmailCode(QStringLiteral("ana@example.com"))), std::nullopt);
    // The blank is dropped before counting, which leaves five digits. The one request counted next
    // is the sending of the code, so the short code never reached the server.
    EXPECT_EQ(QCoro::waitFor(account->verifyEmailCode(QStringLiteral("12 345"))), sixDigits);
    EXPECT_EQ(backend.requests.size(), 1u);

    backend.handler = [](const Request&) { return Reply{403, R"({"msg":"expired"})"}; };
    // Seven digits are let through, so six is the least and not the exact length. Whether a longer
    // code is right is left to the server.
    EXPECT_EQ(QCoro::waitFor(account->verifyEmailCode(QStringLiteral("1234567"))),
              QStringLiteral("El código no es correcto o ya venció. Pide uno nuevo."));
    EXPECT_EQ(backend.requests.back().json().value(QStringLiteral("token")).toString(), QStringLiteral("1234567"));
    // The address stays after a refusal, so another code can be tried without asking for a new
    // mail.
    EXPECT_EQ(account->emailCodeSentTo(), QStringLiteral("ana@example.com"));

    backend.handler = [](const Request&) { return Reply{500, "{}"}; };
    EXPECT_EQ(QCoro::waitFor(account->verifyEmailCode(QStringLiteral("123456"))),
              QStringLiteral("No se pudo iniciar sesión. Revisa tu conexión e intenta de nuevo."));

    backend.handler = [](const Request&) { return Reply{200, tokenReply("mail", "mail-r")}; };
    // Arabic-Indic digits are numbers too.
    EXPECT_EQ(QCoro::waitFor(account->verifyEmailCode(QStringLiteral("123 45٦"))), std::nullopt);
    const Request& verify = backend.requests.back();
    EXPECT_EQ(verify.path, QStringLiteral("/auth/v1/verify"));
    EXPECT_EQ(verify.json().value(QStringLiteral("type")).toString(), QStringLiteral("email"));
    EXPECT_EQ(verify.json().value(QStringLiteral("email")).toString(), QStringLiteral("ana@example.com"));
    // The blank is gone but the Arabic-Indic digit is passed on as typed, not turned into a 6.
    EXPECT_EQ(verify.json().value(QStringLiteral("token")).toString(), QStringLiteral("12345٦"));
    // The code is used up, so the address it went to is forgotten with it.
    EXPECT_EQ(account->emailCodeSentTo(), std::nullopt);
    EXPECT_TRUE(account->session());
    EXPECT_FALSE(account->isSigningIn());
    // One event for the whole test: the refused and failed attempts before must not have recorded
    // any.
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(telemetry.events[0].name, QStringLiteral("signed_in"));
    EXPECT_EQ(telemetry.events[0].properties.at(QStringLiteral("provider")), QStringLiteral("email"));
}

TEST_F(AccountTest, SignOutSendsLogOutOnlyWithASession)
{
    auto account = makeAccount();
    // Text that cannot be read as a session gives the account none, yet signing out must still
    // remove it from the keyring.
    keyring.items[KeychainStore::sessionAccount] = "not json";
    account->signOut();
    EXPECT_EQ(keyring.items.count(KeychainStore::sessionAccount), 0u);

    storeSession(3000);
    // The first account may have left its empty result in the cache, which would hide the session
    // just stored.
    KeychainStore::resetCacheForTesting();
    auto signedIn = makeAccount();
    ASSERT_TRUE(signedIn->session());
    signedIn->signOut();
    EXPECT_FALSE(signedIn->session());
    EXPECT_EQ(keyring.items.count(KeychainStore::sessionAccount), 0u);
    // signOut() does not wait for the server: the session is already gone locally, and the request
    // follows when the event loop runs. As it is the first one recorded, the sign-out without a
    // session sent nothing before it.
    ASSERT_TRUE(backend.waitForRequests(1));
    EXPECT_EQ(backend.requests[0].path, QStringLiteral("/auth/v1/logout"));
    // The old access token has to be kept for this header even though the session is already
    // cleared when the request goes out.
    EXPECT_EQ(backend.requests[0].header("authorization"), "Bearer old-access");
    EXPECT_TRUE(backend.requests[0].body.isEmpty());
}

} // namespace
