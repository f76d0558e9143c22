/*
 * Each getter hands back a public field, so a test shapes the state by writing fields directly.
 * Such a write sends no signal; update() has to follow before listeners of changed() hear of it.
 * The action methods only log what was asked and leave the state fields alone, so startRecording()
 * does not fill recording. Completions wait in one shared slot until finish() runs them.
 */
#pragma once

#include "shell/ShellModel.h"

#include <QStringList>

// A shell model whose values the test sets; actions are recorded and their
// completions held until the test releases them.
class FakeShellModel final : public kavu::ShellModel {
public:
    std::optional<QString> recordingID() const override { return recording; }
    std::optional<QDateTime> recordingStartedAt() const override { return startedAt; }
    std::optional<QString> activeMeetingName() const override { return meeting; }
    std::optional<double> downloadProgress() const override { return download; }
    std::optional<QString> lastError() const override { return error; }
    // Emits changed() even when the text is the same as before.
    void setLastError(std::optional<QString> text) override { error = std::move(text); emit changed(); }
    bool autoRecord() const override { return autoRecordOn; }
    void setAutoRecord(bool on) override { autoRecordOn = on; emit changed(); }
    bool isStartingRecording() const override { return starting; }
    bool isProcessing() const override { return processing; }
    std::optional<QString> processingStep() const override { return step; }
    std::optional<QString> modelPreparationError() const override { return modelError; }
    std::optional<QString> summariesMissing() const override { return missingSummaries; }
    std::optional<bool> systemAudioHeard() const override { return heard; }
    bool hasMeetings() const override { return meetings; }
    bool calendarEnabled() const override { return calendarOn; }
    bool calendarAuthorized() const override { return calendarAuthorizedValue; }
    kavu::Access calendarAccess() const override { return calendar; }
    kavu::Access microphoneAccess() const override { return microphone; }

    // One entry per call, the name and the mode joined: "App" with automatic true gives
    // "App/auto".
    void startRecording(const QString& appName, bool automatic) override { starts << appName + (automatic ? "/auto" : "/manual"); }
    void stopRecording() override { ++stops; }
    // Shares the slot with setCalendarEnabled(): a second request before finish() replaces the
    // held completion, which then never runs.
    void verifySystemAudio(std::function<void()> done) override { ++checks; pending = std::move(done); }
    void setCalendarEnabled(bool on, std::function<void()> done) override
    {
        // calendarOn stays as it is, so the test decides the outcome by setting it, or not, before
        // finish().
        calendarRequests << on;
        pending = std::move(done);
    }
    void finish()
    {
        // The slot is emptied before the call, so a completion that makes a new request keeps its
        // own pending callback, and a second finish() does nothing.
        if (auto done = std::exchange(pending, nullptr))
            done();
    }
    void update() { emit changed(); }

    std::optional<QString> recording;
    std::optional<QDateTime> startedAt;
    std::optional<QString> meeting;
    std::optional<double> download;
    std::optional<QString> error;
    bool autoRecordOn = true;
    bool starting = false;
    bool processing = false;
    std::optional<QString> step;
    std::optional<QString> modelError;
    std::optional<QString> missingSummaries;
    std::optional<bool> heard;
    bool meetings = false;
    bool calendarOn = false;
    bool calendarAuthorizedValue = false;
    kavu::Access calendar = kavu::Access::notDetermined;
    kavu::Access microphone = kavu::Access::authorized;

    QStringList starts;
    int stops = 0;
    int checks = 0;
    QList<bool> calendarRequests;
    std::function<void()> pending;
};
