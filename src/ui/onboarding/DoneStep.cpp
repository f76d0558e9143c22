/*
 * Works out what the last onboarding page shows: the title, the rows for what is missing, their
 * sentences and the choice lines. derive rebuilds these from the model and from three cached
 * inputs: the microphone, the tray and the summaries' missing route. Signals for values read
 * straight from the model lead to derive, while a cached input must be read again before derive
 * runs, as refresh and two of the handlers do. The buttons act on the model or the desktop, and
 * the model's signals then bring the page up to date.
 */
#include "ui/onboarding/DoneStep.h"

#include "ui/onboarding/OnboardingChecks.h"

#include "calendar/CalendarService.h"
#include "foundation/AppLanguage.h"
#include "model/AppModel.h"
#include "platform/DesktopPermissions.h"
#include "platform/Permissions.h"
#include "shell/LibraryWindow.h"
#include "summaries/CloudCredentials.h"

#include <QGuiApplication>
#include <QVariantMap>

#include <QCoroTask>

namespace kavu {

DoneStep::DoneStep(QObject* parent)
    : QObject(parent)
{
    // The three hooks set here are public and can be replaced. An empty opener makes its button do
    // nothing, and an empty trayHostPresent counts as a tray being there.
    openSoundSettings = [] {
        Permissions* permissions = Permissions::shared();
        // Without a Permissions instance this gives false, so openSettings shows its help text.
        return permissions && permissions->openSettings(PermissionPane::microphone);
    };
    openSettingsTab = [](const QString& tab) { LibraryWindow::showSettings(tab); };
    // The shell's own knowledge: a tray item on a StatusNotifier watcher
    // that no panel hosts is no tray.
    trayHostPresent = [this] { return !m_model || m_model->hasTrayHost(); };
    // Gives the title and sentences their values for the time before a model is set.
    derive();
    // A microphone plugged in while elsewhere shows when Kavu is back.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

QObject* DoneStep::modelObject() const
{
    return m_model.data();
}

void DoneStep::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void DoneStep::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
        // The calendar is a sender of its own, so disconnecting the model does not cover it; this
        // must run while m_model still points to the old model.
        disconnect(&m_model->calendar(), nullptr, this, nullptr);
    }
    m_model = model;
    if (m_model) {
        // A model value that derive starts to read needs its signal in this list, or the page goes
        // stale when it changes.
        for (auto signal : {&AppModel::systemAudioVerifiedChanged, &AppModel::modelNameChanged,
                            &AppModel::modelPreparationErrorChanged, &AppModel::downloadProgressChanged,
                            &AppModel::isPreparingModelChanged, &AppModel::userNameChanged,
                            &AppModel::autoRecordChanged, &AppModel::launchesAtLoginChanged})
            connect(m_model, signal, this, &DoneStep::derive);
        // The missing route is cached, so it is read again before derive uses it.
        connect(m_model, &AppModel::summaryEngineChanged, this, [this] {
            deriveSummaries();
            derive();
        });
        connect(m_model, &AppModel::trayHostChanged, this, [this] {
            m_trayHost = !trayHostPresent || trayHostPresent();
            derive();
        });
        connect(&m_model->calendar(), &CalendarService::isEnabledChanged, this, &DoneStep::derive);
        connect(&m_model->calendar(), &CalendarService::changed, this, &DoneStep::derive);
    }
    emit modelChanged();
    // A plain derive would not do: the cached inputs still belong to the previous model.
    refresh();
}

void DoneStep::refresh()
{
    m_microphone = m_model && microphoneAvailable(m_model->audioServer());
    // If this raises launchesAtLoginChanged, derive runs at once with the old tray and summary
    // values; the derive at the end settles them.
    if (m_model)
        m_model->refreshLaunchAtLoginStatus();
    m_trayHost = !trayHostPresent || trayHostPresent();
    deriveSummaries();
    derive();
}

void DoneStep::deriveSummaries()
{
    // Without a value nothing is missing, and the "summaries" row stays away.
    m_summariesMissing = m_model ? m_model->missingCloudRoute() : std::nullopt;
}

QString DoneStep::homeSentence() const
{
    if (m_trayHost)
        return kavu::tr("Kavu vive en la bandeja del sistema. Mientras graba, el ícono se rellena.");
    return kavu::tr("Este escritorio no muestra una bandeja del sistema: Kavu vive en su ventana, que se abre al "
                    "terminar, y en el menú de aplicaciones.");
}

void DoneStep::openSummarySettings()
{
    if (!openSettingsTab)
        return;
    const CloudCredentials* credentials = CloudCredentials::shared();
    // Missing credentials count as no backend, which leads to the "advanced" tab.
    const bool backend = credentials && credentials->config().has_value();
    openSettingsTab(backend ? QStringLiteral("account") : QStringLiteral("advanced"));
}

bool DoneStep::notReady() const
{
    // Needs a model: with a microphone present, m_model is dereferenced unchecked, so derive tests
    // for null first. An audio check not yet made has no value and counts as not ready, just like
    // a failed one.
    return !m_microphone || m_model->systemAudioVerified() != std::optional<bool>(true)
           || m_model->modelPreparationError().has_value();
}

void DoneStep::derive()
{
    ++m_derivations;
    // The rows are appended one by one below, so those of the last run must go first. Without a
    // model the readiness and choice lists stay empty.
    m_title.clear();
    m_readiness.clear();
    m_choiceLines.clear();
    const bool downloaded = m_model && selectedModelOnDisk(*m_model);
    // The first match wins: with no transcription model on disk the title says the setup is saved,
    // even if the microphone is missing too. Missing summaries add a row but do not change the
    // title.
    if (!m_model || !downloaded)
        m_title = kavu::tr("Tu configuración está guardada");
    else if (notReady())
        m_title = kavu::tr("Casi listo");
    else if (m_model->userName().isEmpty())
        m_title = kavu::tr("Todo listo");
    else
        m_title = kavu::tr("Todo listo, %1").arg(m_model->userName());

    const bool failed = m_model && m_model->modelPreparationError().has_value();
    if (m_model) {
        if (m_model->systemAudioVerified() != std::optional<bool>(true))
            m_readiness << QStringLiteral("systemAudio");
        // A failure takes the place of the progress row: with nothing on disk and an error, the
        // list holds "downloadError" and not "download".
        if (!downloaded && !failed)
            m_readiness << QStringLiteral("download");
        if (!m_microphone)
            m_readiness << QStringLiteral("microphone");
        if (failed)
            m_readiness << QStringLiteral("downloadError");
        if (m_summariesMissing)
            m_readiness << QStringLiteral("summaries");
    }

    // No reported progress counts as 0.0. The figure is joined on after translation, so the
    // translated sentence needs no placeholder.
    const double fraction = m_model ? m_model->downloadProgress().value_or(0.0) : 0.0;
    m_downloadSentence = kavu::tr("Preparando la transcripción en tu computadora. Puedes probar cuando termine.")
        + QStringLiteral(" (") + QString::number(wholePercent(fraction)) + QStringLiteral("%)");

    // Not checked yet and checked but silent call for different fixes.
    if (m_model && m_model->systemAudioVerified() == std::optional<bool>(false))
        m_systemAudioSentence = kavu::tr("Falta el audio del sistema: Kavu no oyó el sonido de prueba, así que solo grabará tu voz, no a los demás. "
                                         "Revisa que la salida no esté silenciada y pulsa Verificar.");
    else
        m_systemAudioSentence = kavu::tr("Falta el audio del sistema: aún no se comprobó que Kavu oiga la salida de sonido, así que quizá solo grabe tu voz. "
                                         "Pulsa Verificar.");

    // When failed is true there is both a model and an error text, which the dereference below
    // relies on.
    m_downloadErrorSentence = kavu::tr("No se pudo descargar lo necesario para transcribir.");
    // The reason is already in the interface language; the raw one is in the log.
    if (failed)
        m_downloadErrorSentence += QLatin1Char(' ') + *m_model->modelPreparationError();

    if (m_model) {
        const auto line = [](const QString& title, bool on) {
            return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("on"), on}};
        };
        const CalendarService& calendar = m_model->calendar();
        // The calendar is on only with both the setting and the permission; enabled but without
        // access, it shows as off.
        m_choiceLines = {line(kavu::tr("Grabación automática"), m_model->autoRecord()),
                         line(kavu::tr("Calendario"), calendar.isEnabled() && calendar.isAuthorized()),
                         line(kavu::tr("Abrir Kavu al iniciar sesión"), m_model->launchesAtLogin())};
    }
    // Sent on each run, even if the values came out the same.
    emit changed();
}

void DoneStep::verify()
{
    if (!m_model)
        return;
    // The result arrives through the model's published value.
    [](QPointer<AppModel> model) -> QCoro::Task<void> {
        // The pointer is a parameter, not a capture, so it outlives the temporary lambda in the
        // coroutine's frame.
        if (model)
            co_await model->verifySystemAudio();
    }(m_model);
}

void DoneStep::retryDownload()
{
    if (m_model)
        m_model->prepareTranscriptionModel();
}

void DoneStep::openSettings(const QString& row)
{
    // Both rows are fixed in the sound settings: an input to record, an
    // output that is not muted.
    Q_UNUSED(row);
    if (!openSoundSettings)
        return;
    // Success gives an empty text, which clears the help left by an earlier failed try.
    const QString help = openSoundSettings() ? QString() : DesktopPermissions::noSoundSettingsText();
    if (help != m_soundSettingsHelp) {
        m_soundSettingsHelp = help;
        emit changed();
    }
}

} // namespace kavu
