/*
 * Handles the choice of summary engine and models, and the user's own API key. deriveAdvanced()
 * caches what depends on the disk and the account and announces it with advancedChanged(), while
 * the engine and cloud model lists are built on each call. Key actions go through KeychainStore
 * for storage and ClaudeClient for a trial request; they leave their outcome in m_apiKeyStatus and
 * emit keyChanged().
 */
#include "SettingsViewModel.h"

#include "backend/Account.h"
#include "backend/KeychainStore.h"
#include "foundation/AppLanguage.h"
#include "model/AppModel.h"
#include "model/ErrorText.h"
#include "models/LocalLLMModel.h"
#include "models/WhisperModel.h"
#include "records/MeetingStore.h"
#include "summaries/ClaudeClient.h"
#include "summaries/ClaudeModel.h"
#include "summaries/SummaryEngine.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QVariantMap>

namespace kavu {

namespace {

// Pairs the shown text with the raw value a picker hands back, for example to setSummaryEngine().
QVariantMap option(const QString& text, const QString& value)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("value"), value}};
}

} // namespace

void SettingsViewModel::deriveAdvanced()
{
    ++m_derivations[size_t(Tab::advanced)];
    // Which models are on disk asks the file system: once here, not on each read.
    m_whisperOptions.clear();
    // The tick goes into the text only; the value is the same whether or not the model is
    // downloaded.
    for (const WhisperModel& model : WhisperModel::allCases())
        m_whisperOptions << option(model.displayName() + (model.isDownloaded() ? QStringLiteral(" ✓") : QString()),
                                   model.rawValue());
    m_localModelDownloaded = QFileInfo::exists(LocalLLMModel::fileURL());
    // Without a backend there is no caption. With one, a missing account is treated like a
    // signed-out one.
    if (!m_hasBackend)
        m_cloudCaption.clear();
    else if (m_account && m_account->isSignedIn())
        m_cloudCaption = kavu::tr("Tus resúmenes se escriben en la nube con tu cuenta de Kavu. Se envía el texto de la reunión y el contexto que agregaste; el audio nunca sale de tu computadora.");
    else
        m_cloudCaption = kavu::tr("Inicia sesión en la pestaña Cuenta para tener resúmenes en la nube.");
    emit advancedChanged();
}

QVariantList SettingsViewModel::engineOptions() const
{
    QVariantList out;
    for (const SummaryEngine engine : offeredSummaryEngines())
        out << option(displayName(engine), kavu::rawValue(engine));
    return out;
}

QVariantList SettingsViewModel::cloudModelOptions() const
{
    QVariantList out;
    for (const ClaudeModel model : allClaudeModels())
        out << option(displayName(model, m_hasBackend), kavu::rawValue(model));
    return out;
}

void SettingsViewModel::openDataFolder()
{
    openUrl(QUrl::fromLocalFile(MeetingStore::rootURL()));
}

void SettingsViewModel::setSummaryEngine(const QString& raw)
{
    // An unknown raw value leaves the engine as it is.
    if (const auto engine = summaryEngineFromRawValue(raw))
        m_model->setSummaryEngine(*engine);
}

void SettingsViewModel::summaryEngineChanged()
{
    deriveAdvanced();
    // Only while the window is open, and not for the value it opened with.
    if (!m_watchingEngine || m_model->summaryEngine() != SummaryEngine::claude || ClaudeClient::route())
        return;
    // Reached only when claude is chosen and no route exists. With a backend the caption from
    // deriveAdvanced() already asks for a sign-in, so the key is asked for only without one.
    if (!m_hasBackend) {
        m_apiKeyStatus = kavu::tr("Agrega tu API key para tener resúmenes en la nube.");
        emit keyChanged();
    }
}

// Own API key rows.

QString SettingsViewModel::trimmedKey(const QString& text)
{
    return text.trimmed();
}

void SettingsViewModel::setAPIKeyInput(const QString& text)
{
    if (text == m_apiKeyInput)
        return;
    m_apiKeyInput = text;
    emit keyChanged();
}

bool SettingsViewModel::canSaveKey() const
{
    // The same trim as saving: a field of only blanks or line breaks would
    // store an empty key that counts as none.
    return !trimmedKey(m_apiKeyInput).isEmpty();
}

void SettingsViewModel::saveAPIKey()
{
    const QString key = trimmedKey(m_apiKeyInput);
    if (key.isEmpty())
        return;
    const auto saved = KeychainStore::save(key, KeychainStore::apiKeyAccount);
    // On failure the typed key stays in the field and m_hasAPIKey is left alone, so saving can be
    // tried again.
    if (!saved) {
        m_apiKeyStatus = saved.error().message;
        emit keyChanged();
        return;
    }
    m_apiKeyInput.clear();
    m_hasAPIKey = true;
    m_apiKeyStatus.reset();
    emit keyChanged();
}

void SettingsViewModel::testAPIKey()
{
    // One test at a time: a second click while a request is running would start another one and
    // mix their results.
    if (m_isTestingKey)
        return;
    m_isTestingKey = true;
    m_apiKeyStatus.reset();
    emit keyChanged();
    [](QPointer<SettingsViewModel> self) -> QCoro::Task<> {
        QString status;
        try {
            // Nothing from m_apiKeyInput is passed, so a key typed but not yet saved is not the
            // one tested.
            co_await ClaudeClient::converse(QStringLiteral("Responde solo con OK."),
                                            {ClaudeClient::Turn{QStringLiteral("user"), QStringLiteral("ping")}}, 1024,
                                            std::nullopt, false, std::nullopt);
            status = kavu::tr("✓ Conexión correcta.");
        } catch (const std::exception& error) {
            // The failure becomes a status text here, so the code below lowers m_isTestingKey
            // after an error as well; otherwise the button could not start another test.
            status = QStringLiteral("✗ ") + errorText(error);
        }
        // The outcome waits in a local variable until it is known that the view model still
        // exists.
        if (!self)
            co_return;
        self->m_apiKeyStatus = status;
        self->m_isTestingKey = false;
        emit self->keyChanged();
        emit self->keyTestFinished();
    }(this);
}

void SettingsViewModel::deleteAPIKey()
{
    KeychainStore::remove(KeychainStore::apiKeyAccount);
    m_hasAPIKey = false;
    m_apiKeyStatus.reset();
    emit keyChanged();
    // Asked after the removal, so the deleted key no longer counts. If another route is left,
    // claude stays chosen.
    if (m_model->summaryEngine() == SummaryEngine::claude && !ClaudeClient::route())
        m_model->setSummaryEngine(SummaryEngine::automatic);
}

} // namespace kavu
