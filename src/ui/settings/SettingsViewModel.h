#pragma once

#include "backend/Account.h"
#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantList>

#include "speakers/VoiceLibrary.h"
#include "ui/LatestDerivation.h"

#include <array>
#include <functional>
#include <optional>

namespace kavu {


// The settings window's shared view state and what its tabs do: the tab
// list and the remembered tab, the general, recording, summaries and
// advanced tabs with the own API key rows. Each tab's QML reads it; the
// permissions section and the account section have view models of their
// own. What the tabs show of the stores is derived once per change and kept
// (QML reads each property many times a frame); whether any voice data is
// left looks at every meeting's folder, so it is worked out on the pool.
// Main thread only.
class SettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject CONSTANT)
    Q_PROPERTY(QObject* account READ accountObject CONSTANT)
    Q_PROPERTY(bool hasBackend READ hasBackend CONSTANT)

    // Window: [{id, label, symbol, width, height}] in order.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QSize frame READ frame NOTIFY tabChanged)
    // Said over every tab while the settings cannot be saved in this run.
    Q_PROPERTY(QString unsavedNotice READ unsavedNotice CONSTANT)

    // General.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY generalChanged)
    Q_PROPERTY(QVariantList languageOptions READ languageOptions CONSTANT)
    Q_PROPERTY(QVariantList meetingLanguageOptions READ meetingLanguageOptions CONSTANT)
    Q_PROPERTY(bool showsRelaunchRow READ showsRelaunchRow NOTIFY generalChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY generalChanged)
    Q_PROPERTY(bool shareStats READ shareStats WRITE setShareStats NOTIFY generalChanged)
    Q_PROPERTY(bool hasUpdater READ hasUpdater NOTIFY generalChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

    // Recording.
    Q_PROPERTY(QVariantList retentionOptions READ retentionOptions CONSTANT)
    Q_PROPERTY(QVariantList briefMinuteOptions READ briefMinuteOptions CONSTANT)
    Q_PROPERTY(bool retentionPending READ retentionPending NOTIFY retentionChanged)
    Q_PROPERTY(QString retentionTitle READ retentionTitle NOTIFY retentionChanged)
    Q_PROPERTY(bool calendarShownOn READ calendarShownOn NOTIFY recordingChanged)
    Q_PROPERTY(bool showsCalendarPermissionRow READ showsCalendarPermissionRow NOTIFY recordingChanged)
    Q_PROPERTY(bool showsBriefControls READ showsBriefControls NOTIFY recordingChanged)
    Q_PROPERTY(bool showsNotificationWarning READ showsNotificationWarning NOTIFY recordingChanged)
    Q_PROPERTY(bool showsActivationHint READ showsActivationHint NOTIFY recordingChanged)
    Q_PROPERTY(QString calendarFolder READ calendarFolder NOTIFY recordingChanged)
    Q_PROPERTY(QString calendarUserEmail READ calendarUserEmail WRITE setCalendarUserEmail NOTIFY recordingChanged)

    // Summaries.
    Q_PROPERTY(bool creditLine READ creditLine WRITE setCreditLine NOTIFY summariesChanged)
    Q_PROPERTY(bool voicesEnabled READ voicesEnabled NOTIFY summariesChanged)
    Q_PROPERTY(bool hasVoiceData READ hasVoiceData NOTIFY summariesChanged)
    // [{id, name, summary}] in the library's order.
    Q_PROPERTY(QVariantList voices READ voices NOTIFY summariesChanged)
    Q_PROPERTY(bool askDeleteVoicesOnDisable READ askDeleteVoicesOnDisable NOTIFY summariesChanged)
    Q_PROPERTY(bool askDeleteAllVoices READ askDeleteAllVoices WRITE setAskDeleteAllVoices NOTIFY summariesChanged)
    Q_PROPERTY(QString voiceToDelete READ voiceToDeleteID NOTIFY summariesChanged)
    Q_PROPERTY(QString voiceToDeleteName READ voiceToDeleteName NOTIFY summariesChanged)

    // Advanced.
    Q_PROPERTY(QVariantList whisperOptions READ whisperOptions NOTIFY advancedChanged)
    Q_PROPERTY(QVariantList engineOptions READ engineOptions CONSTANT)
    Q_PROPERTY(QVariantList cloudModelOptions READ cloudModelOptions CONSTANT)
    Q_PROPERTY(bool localModelDownloaded READ localModelDownloaded NOTIFY advancedChanged)
    Q_PROPERTY(QString cloudCaption READ cloudCaption NOTIFY advancedChanged)

    // Own API key rows.
    Q_PROPERTY(QString apiKeyInput READ apiKeyInput WRITE setAPIKeyInput NOTIFY keyChanged)
    Q_PROPERTY(bool canSaveKey READ canSaveKey NOTIFY keyChanged)
    Q_PROPERTY(bool hasAPIKey READ hasAPIKey NOTIFY keyChanged)
    Q_PROPERTY(QString apiKeyStatus READ apiKeyStatusText NOTIFY keyChanged)
    Q_PROPERTY(bool isTestingKey READ isTestingKey NOTIFY keyChanged)

public:
    enum class Tab { general, account, recording, summaries, advanced };

    // What lies outside the window; empty members take the application's own.
    struct Actions {
        std::function<void()> relaunch;          // quits and starts Kavu again
        std::function<void()> openOnboarding;    // the onboarding window
        std::function<bool()> hasUpdater;        // an update feed and key exist
        std::function<void()> checkForUpdates;   // a check the user asked for
        std::function<void(const QUrl&)> openUrl; // web pages and folders
        std::function<void()> dropTelemetry;     // empties the optional queued reports
    };

    SettingsViewModel(AppModel& model, Account& account, Actions actions, QObject* parent = nullptr);

    AppModel& appModel() const { return *m_model; }
    QObject* modelObject() const;
    QObject* accountObject() const;
    bool hasBackend() const { return m_hasBackend; }

    // The window.
    static QString rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(const QString& raw);
    static QSize frame(Tab tab);
    std::vector<Tab> tabList() const;
    QVariantList tabs() const;
    Tab currentTab() const;
    QString tab() const { return rawValue(currentTab()); }
    void setTab(const QString& raw);
    QSize frame() const { return frame(currentTab()); }
    QString unsavedNotice() const { return m_unsavedNotice; }
    // The window came on screen: the login item is read again and the engine
    // watch runs from now on. Off screen it stops.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    // General.
    QString language() const;
    void setLanguage(const QString& stored);
    QVariantList languageOptions() const;
    QVariantList meetingLanguageOptions() const;
    bool showsRelaunchRow() const { return m_showsRelaunchRow; }
    bool isBusy() const { return m_isBusy; }
    bool shareStats() const { return m_shareStats; }
    void setShareStats(bool on);
    // A flag of the updater's, cheap to ask on each read.
    bool hasUpdater() const;
    QString versionLine() const;
    Q_INVOKABLE void relaunch();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void showWelcome();
    Q_INVOKABLE void openTerms();
    Q_INVOKABLE void openPrivacy();
    Q_INVOKABLE void setLaunchesAtLogin(bool on);

    // Recording.
    QVariantList retentionOptions() const;
    QVariantList briefMinuteOptions() const;
    // A pick of the retention picker: stored at once when it deletes no
    // audio, otherwise held for the confirmation.
    Q_INVOKABLE void pickRetention(int days);
    bool retentionPending() const { return m_pendingRetention.has_value(); }
    std::optional<std::pair<int, int>> pendingRetention() const { return m_pendingRetention; }
    QString retentionTitle() const;
    // "Borrar audio": takes the held period before anything clears it.
    Q_INVOKABLE void confirmRetention();
    // "Cancelar", or the dialog closed any other way.
    Q_INVOKABLE void dismissRetention();
    bool calendarShownOn() const { return m_calendarShownOn; }
    bool showsCalendarPermissionRow() const { return m_showsCalendarPermissionRow; }
    bool showsBriefControls() const { return m_calendarShownOn; }
    bool showsNotificationWarning() const { return m_showsNotificationWarning; }
    bool showsActivationHint() const { return m_showsActivationHint; }
    QString calendarFolder() const { return m_calendarFolder; }
    QString calendarUserEmail() const { return m_calendarUserEmail; }
    void setCalendarUserEmail(const QString& email);
    Q_INVOKABLE void setCalendarEnabled(bool on);
    // "Dar permiso" and "Elegir…": the folder chooser, at once.
    Q_INVOKABLE void chooseCalendarFolder();
    Q_INVOKABLE void allowNotifications();
    Q_INVOKABLE void sendTestReminder();

    // Summaries.
    bool creditLine() const { return m_creditLine; }
    void setCreditLine(bool on);
    bool voicesEnabled() const { return m_voicesEnabled; }
    bool hasVoiceData() const { return m_hasVoiceData; }
    QVariantList voices() const { return m_voices; }
    Q_INVOKABLE void flipVoiceMemory(bool on);
    bool askDeleteVoicesOnDisable() const { return m_askDeleteVoicesOnDisable; }
    Q_INVOKABLE void deleteVoicesAndDisable();
    Q_INVOKABLE void disableKeepingVoices();
    Q_INVOKABLE void closeDisableDialog();
    bool askDeleteAllVoices() const { return m_askDeleteAllVoices; }
    void setAskDeleteAllVoices(bool on);
    Q_INVOKABLE void deleteAllVoices();
    QString voiceToDeleteID() const { return m_voiceToDeleteID; }
    QString voiceToDeleteName() const { return m_voiceToDeleteName; }
    Q_INVOKABLE void askDeleteVoice(const QString& id);
    Q_INVOKABLE void confirmDeleteVoice();
    Q_INVOKABLE void closeVoiceDialog();
    // The line under a remembered person's name.
    static QString voiceSummary(const VoiceProfile& profile);

    // Advanced.
    QVariantList whisperOptions() const { return m_whisperOptions; }
    QVariantList engineOptions() const;
    QVariantList cloudModelOptions() const;
    bool localModelDownloaded() const { return m_localModelDownloaded; }
    QString cloudCaption() const { return m_cloudCaption; }
    Q_INVOKABLE void openDataFolder();
    Q_INVOKABLE void setSummaryEngine(const QString& raw);

    // Own API key rows.
    QString apiKeyInput() const { return m_apiKeyInput; }
    void setAPIKeyInput(const QString& text);
    bool canSaveKey() const;
    bool hasAPIKey() const { return m_hasAPIKey; }
    const std::optional<QString>& apiKeyStatus() const { return m_apiKeyStatus; }
    QString apiKeyStatusText() const { return m_apiKeyStatus.value_or(QString()); }
    bool isTestingKey() const { return m_isTestingKey; }
    // The one trim of the key: white space and line breaks at both ends.
    static QString trimmedKey(const QString& text);
    Q_INVOKABLE void saveAPIKey();
    Q_INVOKABLE void testAPIKey();
    Q_INVOKABLE void deleteAPIKey();

signals:
    void tabChanged();
    void generalChanged();
    void retentionChanged();
    void recordingChanged();
    void summariesChanged();
    void advancedChanged();
    void keyChanged();
    // A key test ended (for tests).
    void keyTestFinished();

public:
    // Times the tab's state was derived, and whether the voice data is being
    // looked for.
    quint64 derivations(Tab tab) const { return m_derivations[size_t(tab)]; }
    bool deriving() const { return m_voiceData.running(); }

private:
    // Each works out one tab's state and tells it.
    void deriveGeneral();
    void deriveRecording();
    // With `lookForVoiceData`, the voice data is looked for again too.
    void deriveSummaries(bool lookForVoiceData = false);
    void deriveAdvanced();
    // Looks for voice files in the meetings' folders on the pool.
    void lookForVoiceData();
    void connectRecording();
    void connectSummaries();
    void summaryEngineChanged();
    void openUrl(const QUrl& url);

    QPointer<AppModel> m_model;
    QPointer<Account> m_account;
    Actions m_actions;
    bool m_hasBackend = false;
    QString m_unsavedNotice;
    bool m_watchingEngine = false;

    std::optional<Tab> m_savedTab;
    int m_language = 0;
    bool m_shareStats = true;
    std::optional<std::pair<int, int>> m_pendingRetention; // days, losing
    bool m_askDeleteVoicesOnDisable = false;
    bool m_askDeleteAllVoices = false;
    std::optional<VoiceProfile> m_voiceToDelete;
    QString m_apiKeyInput;
    bool m_hasAPIKey = false;
    std::optional<QString> m_apiKeyStatus;
    bool m_isTestingKey = false;

    std::array<quint64, 5> m_derivations{};
    bool m_showsRelaunchRow = false;
    bool m_isBusy = false;
    bool m_calendarShownOn = false;
    bool m_showsCalendarPermissionRow = false;
    bool m_showsNotificationWarning = false;
    bool m_showsActivationHint = false;
    QString m_calendarFolder;
    QString m_calendarUserEmail;
    bool m_creditLine = true;
    bool m_voicesEnabled = false;
    bool m_hasVoiceData = false;
    QVariantList m_voices;
    QString m_voiceToDeleteID;
    QString m_voiceToDeleteName;
    LatestDerivation<bool> m_voiceData;
    QVariantList m_whisperOptions;
    bool m_localModelDownloaded = false;
    QString m_cloudCaption;
};

} // namespace kavu
