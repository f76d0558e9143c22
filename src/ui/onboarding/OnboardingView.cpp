#include "ui/onboarding/OnboardingView.h"

#include "ui/onboarding/OnboardingChecks.h"

#include "backend/Account.h"
#include "calendar/CalendarService.h"
#include "foundation/AppLanguage.h"
#include "foundation/TelemetrySink.h"
#include "model/AppModel.h"
#include "backend/KeychainStore.h"

#include <QCoroTask>

#include <cmath>

namespace kavu {

OnboardingView::OnboardingView(QObject* parent)
    : QObject(parent)
{
    deriveFooter();
}

QObject* OnboardingView::modelObject() const
{
    return m_model.data();
}

void OnboardingView::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void OnboardingView::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        for (auto signal : {&AppModel::downloadProgressChanged, &AppModel::modelPreparationErrorChanged,
                            &AppModel::isPreparingModelChanged, &AppModel::modelNameChanged})
            connect(m_model, signal, this, &OnboardingView::deriveFooter);
    }
    emit modelChanged();
    deriveFooter();
}

QObject* OnboardingView::accountObject() const
{
    return m_account.data();
}

void OnboardingView::setAccountObject(QObject* account)
{
    setAccount(qobject_cast<Account*>(account));
}

void OnboardingView::setAccount(Account* account)
{
    if (m_account == account)
        return;
    if (m_account)
        disconnect(m_account, nullptr, this, nullptr);
    m_account = account;
    if (m_account)
        connect(m_account, &Account::sessionChanged, this, &OnboardingView::deriveFooter);
    emit accountChanged();
    deriveFooter();
}

void OnboardingView::setPermissionsReady(bool ready)
{
    if (m_permissionsReady == ready)
        return;
    m_permissionsReady = ready;
    emit permissionsReadyChanged();
    deriveFooter();
}

void OnboardingView::deriveFooter()
{
    ++m_derivations;
    switch (m_step) {
    case welcome:
        m_primaryTitle = kavu::tr("Empezar");
        break;
    case claude: {
        // The user's own key counts only in a build without a backend,
        // where the cloud step saved it in the keyring.
        const bool signedIn = m_account && m_account->isSignedIn();
        const bool ownKeyBuild = !(m_account ? m_account->configuration() : Account::config()).has_value();
        if (ownKeyBuild && !m_savedKey) {
            const std::optional<QString> key = KeychainStore::read(KeychainStore::apiKeyAccount);
            m_savedKey = key && !key->isEmpty();
        }
        if (signedIn || (ownKeyBuild && *m_savedKey))
            m_primaryTitle = kavu::tr("Continuar");
        else // A build without a backend offers a key, not an account.
            m_primaryTitle = ownKeyBuild ? kavu::tr("Continuar sin API key") : kavu::tr("Continuar sin cuenta");
        break;
    }
    default:
        m_primaryTitle = kavu::tr("Continuar");
    }

    m_downloadStatus = {{QStringLiteral("kind"), QStringLiteral("none")}};
    if (m_step != welcome && m_model && !selectedModelOnDisk(*m_model)) {
        if (m_model->modelPreparationError()) {
            m_downloadStatus[QStringLiteral("kind")] = QStringLiteral("error");
            // The reason says what to fix (the connection, the disk).
            m_downloadStatus[QStringLiteral("text")] = kavu::tr("No se pudo descargar lo necesario para transcribir.")
                + QLatin1Char(' ') + *m_model->modelPreparationError();
        } else {
            const double fraction = m_model->downloadProgress().value_or(0.0);
            m_downloadStatus[QStringLiteral("kind")] = QStringLiteral("progress");
            m_downloadStatus[QStringLiteral("fraction")] = fraction;
            m_downloadStatus[QStringLiteral("text")] = kavu::tr("Preparando la transcripción") + QStringLiteral(" · ")
                + QString::number(wholePercent(fraction)) + QStringLiteral("%");
        }
    }
    emit footerChanged();
}

void OnboardingView::appear()
{
    if (m_model)
        m_model->prepareTranscriptionModel();
}

void OnboardingView::retryDownload()
{
    appear();
}

void OnboardingView::move(int delta)
{
    const int target = m_step + delta;
    if (target < welcome || target > done)
        return;
    if (target == done && m_model) {
        // Only the first time the onboarding reaches its end; a run from
        // the settings changes neither the engine nor sends the event.
        if (!m_model->hasCompletedOnboarding()) {
            m_model->setSummaryEngine(SummaryEngine::claude);
            // Store the switch as shown: the start-up turns an absent value
            // off once onboarding is done (users from before the feature).
            m_model->setAutoRecord(m_model->autoRecord());
            const CalendarService& calendar = m_model->calendar();
            const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
            m_model->telemetry().track(
                QStringLiteral("onboarding_done"),
                {{QStringLiteral("autoRecord"), flag(m_model->autoRecord())},
                 {QStringLiteral("calendar"), flag(calendar.isEnabled() && calendar.isAuthorized())},
                 {QStringLiteral("signedIn"), flag(m_account && m_account->isSignedIn())}});
        }
        m_model->setHasCompletedOnboarding(true);
        // Starting at login is part of the finished set-up, shown on the
        // done step; a user who leaves earlier has not agreed to it.
        m_model->registerLoginItemIfNeeded();
    }
    m_step = target;
    emit stepChanged();
    deriveFooter();
}

void OnboardingView::finish(bool testRecording)
{
    if (m_model)
        m_model->setHasCompletedOnboarding(true);
    emit closeRequested();
    if (!testRecording)
        return;
    if (m_model) {
        [](QPointer<AppModel> model) -> QCoro::Task<void> {
            if (model)
                co_await model->startTestRecording(30);
        }(m_model);
    }
    emit libraryRequested();
}

} // namespace kavu
