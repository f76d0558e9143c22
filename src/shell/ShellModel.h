#pragma once

#include "platform/Permissions.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kavu {

// What the tray window, the banner and the commands read and do. The
// application implements it over the one AppModel; tests over a fake.
class ShellModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QString> recordingID() const = 0;
    virtual std::optional<QDateTime> recordingStartedAt() const = 0;
    virtual std::optional<QString> activeMeetingName() const = 0;
    virtual std::optional<double> downloadProgress() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual void setLastError(std::optional<QString> text) = 0;
    virtual bool autoRecord() const = 0;
    virtual void setAutoRecord(bool on) = 0;
    virtual bool isStartingRecording() const = 0;
    virtual bool isProcessing() const = 0;
    // The step of the meeting being transcribed or summarised, as its page
    // shows it; none when no meeting is in work.
    virtual std::optional<QString> processingStep() const = 0;
    // A quit now would cut a recording or lose a summary in progress. A
    // meeting waiting in the queue while nothing runs does not count.
    bool isBusy() const { return recordingID().has_value() || isStartingRecording() || isProcessing(); }
    // Why the transcription model could not be fetched; none otherwise.
    virtual std::optional<QString> modelPreparationError() const = 0;
    // What the summaries lack (a key, a sign-in or the local model), with
    // where to fix it; none when they can be made.
    virtual std::optional<QString> summariesMissing() const = 0;
    virtual std::optional<bool> systemAudioHeard() const = 0;
    virtual bool hasMeetings() const = 0;
    virtual bool calendarEnabled() const = 0;
    virtual bool calendarAuthorized() const = 0;
    virtual Access calendarAccess() const = 0;
    virtual Access microphoneAccess() const = 0;

    // Starts a recording; `done` runs when the start has answered.
    virtual void startRecording(const QString& appName, bool automatic) = 0;
    virtual void stopRecording() = 0;
    virtual void verifySystemAudio(std::function<void()> done) = 0;
    virtual void setCalendarEnabled(bool on, std::function<void()> done) = 0;

signals:
    // Any of the values above may have changed.
    void changed();
    // The sound server's inputs changed: the microphone's status may have.
    void audioSourcesChanged();
};

} // namespace kavu
