/*
 * Runs signing in and out through the account actions, the e-mail controls, the view models and
 * the legal note, with the loopback backend answering. Each test sets `backend.handler` to choose
 * the reply, drives a request to its end, and then reads the account, the model's summary engine
 * and the texts shown. The account is the state they share: a change made through one object is
 * checked through another. Tests that loop over cases make a new account or reset the old one at
 * the start of each pass, so no pass leans on the one before.
 */
#include "SignInFixture.h"

#include "foundation/AppLanguage.h"
#include "ui/settings/AccountActions.h"
#include "ui/settings/EmailSignIn.h"
#include "ui/settings/LegalNote.h"
#include "ui/settings/SignInViewModel.h"

#include <QSignalSpy>

using namespace kavu;
using namespace kavu::test;

namespace {

class SignInTest : public SignInFixture {};

// Waits until the e-mail controls' request has ended.
void waitFinished(EmailSignIn& email)
{
    // The spy is set up before `working` is asked, so an end signalled during the wait is caught.
    // When the request has already ended there is nothing to wait for, and waiting would run into
    // the 30 seconds. A failed assertion here leaves this helper, not the test that called it.
    QSignalSpy finished(&email, &EmailSignIn::finished);
    if (email.working()) {
        ASSERT_TRUE(finished.wait(30000));
    }
}

} // namespace

TEST_F(SignInTest, BrowserSignInReportsTheProviderAndChoosesTheCloudOnlyOnSuccess)
{
    Account& shared = makeAccount();
    auto model = makeModel();
    model->setSummaryEngine(SummaryEngine::local);

    // Cancelled: nothing reported, the engine stays.
    auto cancelled = AccountActions::signIn(*model, shared, Account::Provider::apple);
    // No callback was delivered, so the sign-in is still pending here. The task is awaited even
    // though it was cancelled, so that the checks see its final state.
    shared.cancelSignIn();
    QCoro::waitFor(cancelled);
    EXPECT_TRUE(telemetry.events.empty());
    EXPECT_EQ(model->summaryEngine(), SummaryEngine::local);

    for (const auto provider : {Account::Provider::apple, Account::Provider::google}) {
        // Each provider starts signed out, on the local engine and with no events; otherwise the
        // second pass could succeed on what the first one left behind.
        shared.signOut();
        model->setSummaryEngine(SummaryEngine::local);
        telemetry.events.clear();
        backend.handler = [](const FakeBackend::Request&) {
            return FakeBackend::Reply{200, tokenReply(R"({"email":"ana@example.com"})")};
        };
        auto task = AccountActions::signIn(*model, shared, provider);
        ASSERT_TRUE(shared.handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=c"))));
        QCoro::waitFor(task);
        ASSERT_TRUE(shared.isSignedIn());
        ASSERT_EQ(telemetry.events.size(), 1u);
        EXPECT_EQ(telemetry.events[0].name, QStringLiteral("signed_in"));
        // The provider is the event's sole property: the whole map is compared, so an added one,
        // such as the address, would fail here.
        EXPECT_EQ(telemetry.events[0].properties,
                  (std::map<QString, QString>{{QStringLiteral("provider"), Account::storedString(provider)}}));
        EXPECT_EQ(model->summaryEngine(), SummaryEngine::claude);
    }

    // Refused by the backend: an error on the account, nothing else.
    shared.signOut();
    // Starting from automatic, a wrong switch to the cloud engine would show.
    model->setSummaryEngine(SummaryEngine::automatic);
    telemetry.events.clear();
    backend.handler = [](const FakeBackend::Request&) { return FakeBackend::Reply{500, "{}"}; };
    auto refused = AccountActions::signIn(*model, shared, Account::Provider::google);
    // The callback itself is accepted; it is the request after it that gets the 500, so the
    // failure turns up in the account once the task has ended.
    ASSERT_TRUE(shared.handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=c"))));
    QCoro::waitFor(refused);
    EXPECT_FALSE(shared.isSignedIn());
    EXPECT_FALSE(shared.signInErrorText().isEmpty());
    EXPECT_TRUE(telemetry.events.empty());
    EXPECT_EQ(model->summaryEngine(), SummaryEngine::automatic);
}

namespace {

// Credentials that always offer the user's own key: a route that outlives
// any sign-out.
class KeyOnlyCredentials final : public CloudCredentials {
public:
    // With no configuration, no stored session and no access token, the key is the one route these
    // credentials offer.
    std::optional<CloudAccountConfig> config() const override { return std::nullopt; }
    bool hasStoredSession() const override { return false; }
    std::optional<QString> apiKey() const override { return QStringLiteral("sk-own"); }
    QCoro::Task<std::expected<QString, QString>> accessToken(bool) override
    {
        co_return std::unexpected(QStringLiteral("none"));
    }
};

} // namespace

TEST_F(SignInTest, SignOutLeavesTheCloudEngineOnlyWhenNoRouteIsLeft)
{
    // `before` is the engine chosen ahead of signing out and `after` the one expected then. For
    // example, the cloud engine with no key left falls back to automatic, while with `sk-own` on
    // offer it stays.
    const struct {
        const char* name;
        SummaryEngine before;
        bool routeLeft;
        SummaryEngine after;
    } cases[] = {
        {"cloud, nothing left", SummaryEngine::claude, false, SummaryEngine::automatic},
        {"cloud, own key left", SummaryEngine::claude, true, SummaryEngine::claude},
        {"local stays", SummaryEngine::local, false, SummaryEngine::local},
        {"automatic stays", SummaryEngine::automatic, false, SummaryEngine::automatic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This also registers the new account's credentials again, which removes the key-only ones
        // a former row put in place.
        Account& shared = makeAccount();
        signInForTest();
        // The swap comes after signing in and before signing out, so the account has a real
        // session to end while the key remains as a route.
        if (c.routeLeft)
            CloudCredentials::setShared(std::make_shared<KeyOnlyCredentials>());
        auto model = makeModel();
        model->setSummaryEngine(c.before);
        AccountActions::signOut(*model, shared);
        EXPECT_FALSE(shared.isSignedIn());
        EXPECT_EQ(model->summaryEngine(), c.after);
        // The stored setting is compared as well, since the engine must be the same when it is
        // next read from there.
        EXPECT_EQ(settings->string(QStringLiteral("summaryEngine")), std::optional<QString>(rawValue(c.after)));
    }
}

TEST_F(SignInTest, EmailCodeFlow)
{
    Account& shared = makeAccount();
    auto model = makeModel();
    model->setSummaryEngine(SummaryEngine::local);
    EmailSignIn email;
    email.setModel(model.get());
    email.setAccount(&shared);

    // The send button wants an "@"; Return sends anyway and the account
    // answers.
    email.setEmail(QStringLiteral("ana"));
    EXPECT_FALSE(email.canSend());
    email.send(email.email());
    waitFinished(email);
    EXPECT_EQ(email.message(), QStringLiteral("Escribe un correo válido."));
    EXPECT_TRUE(email.codeSentTo().isEmpty());

    // Too many codes: the account's text.
    backend.handler = [](const FakeBackend::Request&) { return FakeBackend::Reply{429, "{}"}; };
    email.setEmail(QStringLiteral(" Ana@Example.com "));
    EXPECT_TRUE(email.canSend());
    email.send(email.email());
    waitFinished(email);
    EXPECT_EQ(email.message(),
              QStringLiteral("Ya te mandamos varios códigos. Espera unos minutos y vuelve a intentarlo."));

    backend.handler = [](const FakeBackend::Request&) { return FakeBackend::Reply{200, "{}"}; };
    email.send(email.email());
    waitFinished(email);
    EXPECT_TRUE(email.message().isEmpty());
    EXPECT_EQ(email.codeSentTo(), QStringLiteral("ana@example.com"));

    // "Reenviar" goes to the address the code went to, not the typed one.
    email.setEmail(QStringLiteral("otro@example.com"));
    // Earlier sends are in the list too, so the resend is checked as exactly one more request.
    const size_t before = backend.requests.size();
    email.resend();
    waitFinished(email);
    ASSERT_EQ(backend.requests.size(), before + 1);
    EXPECT_EQ(backend.requests.back().json().value(QStringLiteral("email")).toString(), QStringLiteral("ana@example.com"));

    // The confirm button counts digits only.
    const struct {
        // "12 34 56" has six digits once the spaces are dropped and is accepted, whereas
        // "1a2b3c4d5" is nine characters long but has five digits and is refused.
        const char* code;
        bool enabled;
    } codes[] = {{"12 34 56", true}, {"12345", false}, {"1a2b3c4d5", false}, {"123456", true}, {"", false}};
    for (const auto& c : codes) {
        email.setCode(QString::fromUtf8(c.code));
        EXPECT_EQ(email.canConfirm(), c.enabled) << c.code;
    }

    // A wrong code keeps the field and shows the text.
    backend.handler = [](const FakeBackend::Request&) { return FakeBackend::Reply{403, "{}"}; };
    email.setCode(QStringLiteral("12 34 56"));
    email.verify();
    waitFinished(email);
    EXPECT_EQ(email.message(), QStringLiteral("El código no es correcto o ya venció. Pide uno nuevo."));
    EXPECT_EQ(email.code(), QStringLiteral("12 34 56"));
    // A refused code must not touch the engine, which is still the local one set at the start.
    EXPECT_EQ(model->summaryEngine(), SummaryEngine::local);

    // "Usar otro correo": back to the address, typed text kept, no message.
    email.useAnotherAddress();
    EXPECT_TRUE(email.codeSentTo().isEmpty());
    EXPECT_TRUE(email.code().isEmpty());
    EXPECT_TRUE(email.message().isEmpty());
    EXPECT_EQ(email.email(), QStringLiteral("otro@example.com"));

    // A verified code clears the field and chooses the cloud engine.
    backend.handler = [](const FakeBackend::Request& request) {
        // The same handler serves both steps: the path ending in `/otp` asks for a code and gets
        // an empty object, and the verification that follows gets a session.
        if (request.path.endsWith(QStringLiteral("/otp")))
            return FakeBackend::Reply{200, "{}"};
        return FakeBackend::Reply{200, tokenReply(R"({"email":"otro@example.com"})")};
    };
    email.send(email.email());
    waitFinished(email);
    email.setCode(QStringLiteral("654321"));
    email.verify();
    waitFinished(email);
    EXPECT_TRUE(email.message().isEmpty());
    EXPECT_TRUE(email.code().isEmpty());
    EXPECT_TRUE(shared.isSignedIn());
    // The e-mail route ends as the browser one does, moving the model from local to the cloud
    // engine.
    EXPECT_EQ(model->summaryEngine(), SummaryEngine::claude);
}

TEST_F(SignInTest, TwoCopiesAreDisabledTogetherDuringABrowserSignIn)
{
    Account& shared = makeAccount();
    auto model = makeModel();
    SignInViewModel first;
    SignInViewModel second;
    EmailSignIn email;
    // Both copies get the same model and account. The sign-in state is held by the account, which
    // is how a press on one copy reaches the other.
    for (SignInViewModel* copy : {&first, &second}) {
        copy->setModel(model.get());
        copy->setAccount(&shared);
    }
    email.setAccount(&shared);
    email.setEmail(QStringLiteral("ana@example.com"));
    EXPECT_TRUE(email.canSend());

    // The call returns with the sign-in pending, as no callback is given to the account; the
    // checks below look at that state.
    first.signIn(QStringLiteral("apple"));
    EXPECT_TRUE(first.isSigningIn());
    EXPECT_TRUE(second.isSigningIn());
    EXPECT_EQ(second.signingInWith(), QStringLiteral("apple"));
    EXPECT_FALSE(email.canSend());
    // A second press elsewhere starts nothing.
    second.signIn(QStringLiteral("google"));
    // One address opened in total: the first press opened it and the second added none.
    EXPECT_EQ(opener.opened.size(), 1u);

    shared.cancelSignIn();
    // One pass of the event loop lets what the cancelling has queued run before the state is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.isSigningIn());
    EXPECT_TRUE(second.signingInWith().isEmpty());
    EXPECT_TRUE(email.canSend());
}

TEST_F(SignInTest, TheAccountSectionNamesTheSession)
{
    // The rows follow the order of preference: the address wins even when a name is there, the
    // name comes next, and a fixed text stands in when the user object is empty.
    const struct {
        const char* name;
        QByteArray user;
        QString shown;
    } cases[] = {
        {"e-mail", R"({"email":"ana@example.com","user_metadata":{"full_name":"Ana"}})", QStringLiteral("ana@example.com")},
        {"name only", R"({"user_metadata":{"full_name":"Ana Ruiz"}})", QStringLiteral("Ana Ruiz")},
        {"neither", R"({})", QStringLiteral("Cuenta creada")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Account& shared = makeAccount();
        auto model = makeModel();
        // The section is local to the pass, so it is gone before the next `makeAccount` destroys
        // the account it points to.
        SignInViewModel section;
        section.setModel(model.get());
        section.setAccount(&shared);
        // The handler captures its own copy of the user, because it stays in the backend after
        // this pass has ended.
        const QByteArray user = c.user;
        backend.handler = [user](const FakeBackend::Request&) { return FakeBackend::Reply{200, tokenReply(user)}; };
        auto task = shared.signIn(Account::Provider::google);
        ASSERT_TRUE(shared.handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=c"))));
        ASSERT_TRUE(QCoro::waitFor(task));
        EXPECT_TRUE(section.signedIn());
        EXPECT_EQ(section.sessionLabel(), c.shown);

        model->setSummaryEngine(SummaryEngine::claude);
        section.signOut();
        EXPECT_FALSE(section.signedIn());
        // No own key is left in this fixture, so signing out through the section gives up the
        // cloud engine too.
        EXPECT_EQ(model->summaryEngine(), SummaryEngine::automatic);
    }
}

TEST_F(SignInTest, ConsentLinksGoToTheSiteInTheInterfaceLanguage)
{
    std::vector<QUrl> opened;
    // Stands in for the browser: it records the address and reports success, so `open` returns
    // true for the pages it lets through.
    LegalNote::setOpenerForTesting([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const QString root = KavuLinks::siteRoot();
    EXPECT_TRUE(root.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(root.endsWith(u'/'));

    const struct {
        AppLanguage::Value language;
        QString terms;
        QString privacy;
    } cases[] = {
        {AppLanguage::spanish, QStringLiteral("es/terminos.html"), QStringLiteral("es/privacidad.html")},
        {AppLanguage::english, QStringLiteral("terms.html"), QStringLiteral("privacy.html")},
    };
    const AppLanguage::Value saved = AppLanguage::current();
    for (const auto& c : cases) {
        // The language is set before any link is made, since `page` and `runs` both build for the
        // current one. Spanish pages lie under `es/`, English ones directly at the root.
        AppLanguage::setCurrent(c.language);
        EXPECT_EQ(KavuLinks::page(QStringLiteral("terms.html"), QStringLiteral("es/terminos.html")), QUrl(root + c.terms));

        std::vector<QUrl> links;
        for (const LegalNote::Run& run : LegalNote::runs())
            if (!run.link.isEmpty())
                links.push_back(run.link);
        // The links come in reading order, terms first and privacy second, and the checks by index
        // rely on it.
        ASSERT_EQ(links.size(), 2u);
        EXPECT_EQ(links[0], QUrl(root + c.terms));
        EXPECT_EQ(links[1], QUrl(root + c.privacy));

        LegalNote note;
        // The text's own `kavu:` targets must have been replaced by web addresses by the time it
        // is shown.
        EXPECT_FALSE(note.styledText().contains(QStringLiteral("kavu:")));
        EXPECT_TRUE(note.open(links[0].toString()));
        EXPECT_TRUE(note.open(links[1].toString()));
        // Our own scheme and other pages never reach the browser.
        EXPECT_FALSE(note.open(QStringLiteral("kavu:terms")));
        EXPECT_FALSE(note.open(QStringLiteral("kavu://auth-callback?code=x")));
        EXPECT_FALSE(note.open(QStringLiteral("https://elsewhere.example/terms.html")));
    }
    // The language is shared by the whole process, so the one found at the start is put back.
    AppLanguage::setCurrent(saved);
    // Two languages with two accepted links each make four; the three refused addresses of each
    // pass must not have reached the opener.
    ASSERT_EQ(opened.size(), 4u);
    for (const QUrl& url : opened)
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    // The opener refers to the local `opened` and must not outlive it.
    LegalNote::setOpenerForTesting(nullptr);

    // The Spanish line reads whole, with its two link words.
    QString plain;
    // Joining the runs' texts must give the sentence without brackets or targets, so no space or
    // full stop around a link may be lost.
    for (const LegalNote::Run& run : LegalNote::runs(QStringLiteral("Al continuar aceptas los [Términos](kavu:terms) y el [Aviso de privacidad](kavu:privacy).")))
        plain += run.text;
    EXPECT_EQ(plain, QStringLiteral("Al continuar aceptas los Términos y el Aviso de privacidad."));
    // Text without links stays plain.
    const auto unlinked = LegalNote::runs(QStringLiteral("Sin enlaces."));
    ASSERT_EQ(unlinked.size(), 1u);
    EXPECT_TRUE(unlinked[0].link.isEmpty());
}
