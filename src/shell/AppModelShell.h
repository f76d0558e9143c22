#pragma once

#include "ShellModel.h"

#include "model/LibraryShowRequest.h"
#include "model/QuitControl.h"
#include "model/Updater.h"

namespace kavu {

class AppModel;

// The shell's view of the one AppModel: what the tray window, the banner
// and the commands read, and the actions they call.
class AppModelShell final : public ShellModel {
    Q_OBJECT
public:
    explicit AppModelShell(AppModel& model, QObject* parent = nullptr);

    std::optional<QString> recordingID() const override;
    std::optional<QDateTime> recordingStartedAt() const override;
    std::optional<QString> activeMeetingName() const override;
    std::optional<double> downloadProgress() const override;
    std::optional<QString> lastError() const override;
    void setLastError(std::optional<QString> text) override;
    bool autoRecord() const override;
    void setAutoRecord(bool on) override;
    bool isStartingRecording() const override;
    bool isProcessing() const override;
    std::optional<QString> processingStep() const override;
    std::optional<QString> modelPreparationError() const override;
    std::optional<QString> summariesMissing() const override;
    std::optional<bool> systemAudioHeard() const override;
    bool hasMeetings() const override;
    bool calendarEnabled() const override;
    bool calendarAuthorized() const override;
    Access calendarAccess() const override;
    Access microphoneAccess() const override;

    void startRecording(const QString& appName, bool automatic) override;
    void stopRecording() override;
    void verifySystemAudio(std::function<void()> done) override;
    void setCalendarEnabled(bool on, std::function<void()> done) override;

private:
    // A meeting in work outside the queue (an imported file being
    // converted), found once per change of the store.
    void findOtherWork();

    AppModel& m_model;
    std::optional<QString> m_otherWork;
};

// The three interfaces the model is given at construction, answered by the
// shell: the quit gate, the library's show requests and the updater.
class ShellQuitControl final : public QuitControl {
public:
    explicit ShellQuitControl(std::function<void()> terminate) : m_terminate(std::move(terminate)) {}
    void setAllowsQuit(bool allows) override;
    void terminate() override;

private:
    std::function<void()> m_terminate;
};

class ShellLibraryShowRequests final : public LibraryShowRequests {
public:
    void show(const LibraryShowRequest& request) override;
};

class ShellUpdater final : public Updater {
public:
    void start(AppModel& model) override;
};

} // namespace kavu
