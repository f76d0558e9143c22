/*
 * Ties the summary engine to sign-in and sign-out, and builds the addresses of the site's pages.
 * Terms and privacy both go through page(), which picks a path by interface language and joins it
 * to the root.
 */
#include "AccountActions.h"

#include "backend/BuildConfig.h"
#include "foundation/AppLanguage.h"
#include "foundation/TelemetrySink.h"
#include "model/AppModel.h"
#include "summaries/ClaudeClient.h"

#include <QPointer>

namespace kavu {

QCoro::Task<void> AccountActions::signIn(AppModel& model, Account& account, Account::Provider provider)
{
    // The model can be destroyed while the sign-in is awaited, so this pointer is checked before
    // the model is used again.
    const QPointer<AppModel> guarded(&model);
    const bool signedIn = co_await account.signIn(provider);
    if (!signedIn || !guarded)
        co_return;
    guarded->telemetry().track(QStringLiteral("signed_in"), {{QStringLiteral("provider"), Account::storedString(provider)}});
    guarded->setSummaryEngine(SummaryEngine::claude);
}

void AccountActions::signOut(AppModel& model, Account& account)
{
    account.signOut();
    // Asked after signOut(), so the answer reflects the signed-out state; if another route is
    // left, the claude choice stays.
    if (model.summaryEngine() == SummaryEngine::claude && !ClaudeClient::route())
        model.setSummaryEngine(SummaryEngine::automatic);
}

QString KavuLinks::siteRoot()
{
    QString root = BuildConfig::current().siteURL;
    if (root.isEmpty())
        root = QStringLiteral("https://kavu.app/");
    if (!root.endsWith(u'/'))
        root += u'/';
    return root;
}

QUrl KavuLinks::page(const QString& englishPath, const QString& spanishPath)
{
    return QUrl(siteRoot() + (AppLanguage::isEnglish() ? englishPath : spanishPath));
}

QUrl KavuLinks::terms()
{
    return page(QStringLiteral("terms.html"), QStringLiteral("es/terminos.html"));
}

QUrl KavuLinks::privacy()
{
    return page(QStringLiteral("privacy.html"), QStringLiteral("es/privacidad.html"));
}

} // namespace kavu
