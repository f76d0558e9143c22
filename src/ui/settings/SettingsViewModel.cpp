/*
 * Sets up the state shared by the settings window and handles its tab list and general tab. The
 * constructor fills in missing actions, takes the stored state once, connects the signals of the
 * model and the account and derives the tabs' first state, so most getters hand out kept values.
 * The general tab's setters end in deriveGeneral, which emits generalChanged. Tabs pass between
 * QML, the settings and the enum as text through rawValue and tabFromRawValue, and the account tab
 * is offered only with a backend.
 */
#include "SettingsViewModel.h"

#include "AccountActions.h"
#include "backend/Account.h"
#include "backend/KeychainStore.h"
#include "backend/Telemetry.h"
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "model/AppRelaunch.h"
#include "shell/Updates.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QVariantMap>

namespace kavu {

namespace {

const QString kTabKey = QStringLiteral("settingsTab");
const QString kShareStatsKey = QStringLiteral("shareUsageStats");

QVariantMap option(const QString& text, const QVariant& value)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("value"), value}};
}

} // namespace

// A caller may pass some actions and leave others empty, and each empty one except openOnboarding
// gets a default here. That one may stay empty, so showWelcome tests it before the call.
SettingsViewModel::SettingsViewModel(AppModel& model, Account& account, Actions actions, QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_account(&account)
    , m_actions(std::move(actions))
    , m_hasBackend(account.configuration().has_value())
{
    // The lambda holds the model by reference, so the model must outlive any call of this action.
    if (!m_actions.relaunch)
        m_actions.relaunch = [&model] { AppRelaunch::relaunch(model.quitControl()); };
    if (!m_actions.hasUpdater)
        m_actions.hasUpdater = [] { return Updates::shared().hasController(); };
    if (!m_actions.checkForUpdates)
        m_actions.checkForUpdates = [] { Updates::shared().checkForUpdates(); };
    if (!m_actions.openUrl)
        m_actions.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!m_actions.dropTelemetry)
        m_actions.dropTelemetry = [] { Telemetry::shared().dropOptional(); };

    // The state is taken once, when the window's view is made.
    m_savedTab = tabFromRawValue(model.settings().string(kTabKey, QString()));
    m_language = AppLanguage::current();
    m_shareStats = Telemetry::isEnabled(model.settings());
    // Fixed for the run: the settings file is read once, at the start.
    if (model.settings().readOnlyReason())
        m_unsavedNotice = kavu::tr("Los ajustes no se pueden guardar: su archivo no se pudo leer. Lo que cambies aquí "
                                   "vale solo hasta que cierres Kavu.");
    if (!m_hasBackend) {
        // The keychain is read only without a backend. Just the presence of a key is kept, and an
        // empty stored key counts as none.
        const auto key = KeychainStore::read(KeychainStore::apiKeyAccount);
        m_hasAPIKey = key && !key->isEmpty();
    }

    // These three signals cover the inputs of m_isBusy: recording, starting to record and
    // processing.
    connect(&model, &AppModel::recordingIDChanged, this, &SettingsViewModel::deriveGeneral);
    connect(&model, &AppModel::isStartingRecordingChanged, this, &SettingsViewModel::deriveGeneral);
    connect(&model, &AppModel::changed, this, &SettingsViewModel::deriveGeneral);
    connect(&model, &AppModel::summaryEngineChanged, this, &SettingsViewModel::summaryEngineChanged);
    // The advanced tab's caption follows the account, its model rows the downloads.
    connect(&account, &Account::sessionChanged, this, &SettingsViewModel::deriveAdvanced);
    connect(&model, &AppModel::isPreparingModelChanged, this, &SettingsViewModel::deriveAdvanced);
    connectRecording();
    connectSummaries();
    // The first derivations run here, so the properties hold real values before QML reads them.
    // Only the voice data answer may come later, as it is looked up on the pool.
    deriveGeneral();
    deriveRecording();
    deriveSummaries(true);
    deriveAdvanced();
}

void SettingsViewModel::deriveGeneral()
{
    ++m_derivations[size_t(Tab::general)];
    // The choice is resolved before it is compared. If "system" resolves to Spanish and Kavu
    // already shows Spanish, no relaunch row is needed.
    m_showsRelaunchRow = AppLanguage::resolved(AppLanguage::Value(m_language)) != AppLanguage::shown();
    m_isBusy = m_model->recordingID().has_value() || m_model->isStartingRecording() || m_model->isProcessing();
    emit generalChanged();
}

QObject* SettingsViewModel::modelObject() const
{
    // The QPointer turns null once the model is destroyed, so QML then gets null, not a dangling
    // pointer.
    return m_model.data();
}

QObject* SettingsViewModel::accountObject() const
{
    return m_account.data();
}

void SettingsViewModel::openUrl(const QUrl& url)
{
    m_actions.openUrl(url);
}

// The window.

QString SettingsViewModel::rawValue(Tab tab)
{
    // These texts are both the tab ids in QML and the values stored under kTabKey. Renaming one
    // makes a saved tab unreadable, and currentTab then falls back to General.
    switch (tab) {
    case Tab::general: return QStringLiteral("general");
    case Tab::account: return QStringLiteral("account");
    case Tab::recording: return QStringLiteral("recording");
    case Tab::summaries: return QStringLiteral("summaries");
    case Tab::advanced: return QStringLiteral("advanced");
    }
    return QStringLiteral("general");
}

std::optional<SettingsViewModel::Tab> SettingsViewModel::tabFromRawValue(const QString& raw)
{
    // Searching through rawValue keeps both directions in step. A new tab must be added to this
    // list too, or its text would not be recognised.
    for (const Tab tab : {Tab::general, Tab::account, Tab::recording, Tab::summaries, Tab::advanced})
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

QSize SettingsViewModel::frame(Tab tab)
{
    // The width is the same for each tab, so switching tabs changes only the window's height.
    switch (tab) {
    case Tab::general: return {560, 560};
    case Tab::account: return {560, 520};
    case Tab::recording: return {560, 680};
    case Tab::summaries: return {560, 640};
    case Tab::advanced: return {560, 620};
    }
    return {560, 560};
}

std::vector<SettingsViewModel::Tab> SettingsViewModel::tabList() const
{
    // The order here is the order on screen. With a backend the list has five tabs, without one it
    // has four.
    std::vector<Tab> list{Tab::general};
    if (m_hasBackend)
        list.push_back(Tab::account);
    list.insert(list.end(), {Tab::recording, Tab::summaries, Tab::advanced});
    return list;
}

QVariantList SettingsViewModel::tabs() const
{
    QVariantList out;
    for (const Tab tab : tabList()) {
        QString label;
        QString symbol;
        switch (tab) {
        case Tab::general: label = kavu::tr("General"); symbol = QStringLiteral("gearshape"); break;
        case Tab::account: label = kavu::tr("Cuenta"); symbol = QStringLiteral("person.crop.circle"); break;
        case Tab::recording: label = kavu::tr("Grabación"); symbol = QStringLiteral("record.circle"); break;
        case Tab::summaries: label = kavu::tr("Resúmenes"); symbol = QStringLiteral("text.badge.star"); break;
        case Tab::advanced: label = kavu::tr("Avanzado"); symbol = QStringLiteral("slider.horizontal.3"); break;
        }
        const QSize size = frame(tab);
        out << QVariantMap{{QStringLiteral("id"), rawValue(tab)},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("symbol"), symbol},
                           {QStringLiteral("width"), size.width()},
                           {QStringLiteral("height"), size.height()}};
    }
    return out;
}

SettingsViewModel::Tab SettingsViewModel::currentTab() const
{
    // No saved tab, or a saved account tab without a backend, shows General. The stored value
    // stays untouched, so the account tab comes back in a run that has a backend.
    const Tab saved = m_savedTab.value_or(Tab::general);
    if (saved == Tab::account && !m_hasBackend)
        return Tab::general;
    return saved;
}

void SettingsViewModel::setTab(const QString& raw)
{
    // Unknown text and the account tab without a backend are ignored: nothing is stored and no
    // signal goes out.
    const auto tab = tabFromRawValue(raw);
    if (!tab || (*tab == Tab::account && !m_hasBackend))
        return;
    // The member is set before the signal, because tab and frame are both read again from
    // currentTab when tabChanged arrives.
    m_savedTab = *tab;
    m_model->settings().setString(kTabKey, raw);
    emit tabChanged();
    // A model fetched elsewhere meanwhile shows on opening the tab.
    if (*tab == Tab::advanced)
        deriveAdvanced();
}

void SettingsViewModel::appear()
{
    // The login item's status is refreshed before deriveGeneral emits, so whatever QML reads on
    // that signal is already current.
    m_model->refreshLaunchAtLoginStatus();
    m_watchingEngine = true;
    deriveGeneral();
    deriveAdvanced();
}

void SettingsViewModel::disappear()
{
    m_watchingEngine = false;
}

// General.

QString SettingsViewModel::language() const
{
    return AppLanguage::storedValue(AppLanguage::Value(m_language));
}

void SettingsViewModel::setLanguage(const QString& stored)
{
    // Text that fromStored does not accept leaves the language as it was.
    const auto value = AppLanguage::fromStored(stored);
    if (!value)
        return;
    m_language = *value;
    AppLanguage::save(*value);
    // Deriving updates the relaunch row. With Spanish on screen, picking English shows the row and
    // picking Spanish again hides it.
    deriveGeneral();
}

QVariantList SettingsViewModel::languageOptions() const
{
    // The two languages are written in their own names and not translated, so a reader finds
    // theirs whatever language the window is in.
    return {option(kavu::tr("Igual que el sistema"), QStringLiteral("system")),
            option(QStringLiteral("Español"), QStringLiteral("es")),
            option(QStringLiteral("English"), QStringLiteral("en"))};
}

QVariantList SettingsViewModel::meetingLanguageOptions() const
{
    return {option(kavu::tr("Detectar automáticamente"), QStringLiteral("auto")),
            option(kavu::tr("Español"), QStringLiteral("es")),
            option(kavu::tr("Inglés"), QStringLiteral("en")),
            option(kavu::tr("Portugués"), QStringLiteral("pt")),
            option(kavu::tr("Francés"), QStringLiteral("fr")),
            option(kavu::tr("Alemán"), QStringLiteral("de"))};
}

void SettingsViewModel::setShareStats(bool on)
{
    m_model->settings().setBool(kShareStatsKey, on);
    // Turning sharing off also empties the optional reports still queued. Turning it on only
    // stores the choice.
    if (!on)
        m_actions.dropTelemetry();
    m_shareStats = on;
    deriveGeneral();
}

bool SettingsViewModel::hasUpdater() const
{
    return m_actions.hasUpdater();
}

QString SettingsViewModel::versionLine() const
{
    return kavu::tr("Versión ") + QCoreApplication::applicationVersion();
}

void SettingsViewModel::relaunch()
{
    // The model is asked directly, not through the kept m_isBusy, so the answer is current at the
    // moment of the press. While a recording runs or starts, or a meeting is processed, the
    // request does nothing.
    if (!m_model->recordingID() && !m_model->isStartingRecording() && !m_model->isProcessing())
        m_actions.relaunch();
}

void SettingsViewModel::checkForUpdates()
{
    m_actions.checkForUpdates();
}

void SettingsViewModel::showWelcome()
{
    if (m_actions.openOnboarding)
        m_actions.openOnboarding();
}

void SettingsViewModel::openTerms()
{
    openUrl(KavuLinks::terms());
}

void SettingsViewModel::openPrivacy()
{
    openUrl(KavuLinks::privacy());
}

void SettingsViewModel::setLaunchesAtLogin(bool on)
{
    m_model->setLaunchesAtLogin(on);
    deriveGeneral();
}

} // namespace kavu
