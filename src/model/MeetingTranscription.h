#pragma once

#include "foundation/TelemetrySink.h"
#include "models/WhisperModel.h"
#include "records/CalendarEvent.h"
#include "records/Meeting.h"
#include "speakers/Diarization.h"
#include "transcription/WhisperSegment.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct whisper_full_params;

namespace kavu {

class Diarizer;
class MeetingStore;

// A failure of a transcription step, with the user's words and the error as
// text for the report.
class TranscriptionFailure : public std::exception {
public:
    TranscriptionFailure(QString message, QString description);
    const QString& message() const { return m_message; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_description;
    QByteArray m_utf8;
};

// Turns one whisper model into channel segments; throws TranscriptionFailure.
class ChannelTranscriber {
public:
    virtual ~ChannelTranscriber() = default;
    virtual WhisperModel model() const = 0;
    virtual QCoro::Task<std::vector<WhisperSegment>> transcribe(QString path, QString language, QString vocabulary) = 0;
};

// Turns a meeting's two tracks into its stored transcript: live text where it
// is usable, whisper for the rest, the other participants told apart. Main
// thread; the meeting is read again before every write.
class MeetingTranscription : public QObject {
    Q_OBJECT

public:
    using LiveResult = std::optional<std::vector<WhisperSegment>>;
    // The live transcribers a stopped recording parked for its meeting.
    struct ParkedLive {
        std::function<QFuture<LiveResult>()> mic;
        std::function<QFuture<LiveResult>()> system;
    };
    struct Preferences {
        QString modelName;
        QString language;
        QString userName;
        QStringList vocabularyTerms;
    };
    // What the run calls outside itself; empty members mean the real ones.
    struct Parts {
        std::function<bool(WhisperModel)> isDownloaded;
        // Throws TranscriptionFailure; progress on the main thread.
        std::function<QCoro::Task<void>(WhisperModel, std::function<void(double)>)> download;
        // Loads off the main thread; throws TranscriptionFailure.
        std::function<QCoro::Task<std::shared_ptr<ChannelTranscriber>>(WhisperModel)> load;
        // Throws TranscriptionFailure.
        std::function<std::shared_ptr<Diarizer>()> makeDiarizer;
        std::function<QCoro::Task<Diarization>(QString path, Diarizer*, std::optional<int>)> diarize;
    };
    struct Hooks {
        std::function<std::optional<ParkedLive>(const QString& id)> takeLive;
        std::function<Preferences()> preferences;
        // The invitees of the event other than the user.
        std::function<int(const CalendarEvent&)> invitedOthers;
        std::function<void(std::optional<double>)> setDownloadProgress;
        // Voice recognition and the sole invitee's name, after the write.
        std::function<void(const Diarization&, const QString& id)> afterTranscript;
    };

    MeetingTranscription(MeetingStore& store, TelemetrySink& telemetry, Hooks hooks, Parts parts = {},
                         QObject* parent = nullptr);
    // Runs waiting for a download end here, as failed runs that touch nothing.
    ~MeetingTranscription() override;

    // True when the transcript is stored (or the meeting is gone); false when
    // the meeting was marked failed.
    QCoro::Task<bool> transcribe(QString id);

    // Frees the cached transcriber and diarizer.
    void release();
    const std::shared_ptr<ChannelTranscriber>& transcriber() const { return m_transcriber; }
    const std::shared_ptr<Diarizer>& diarizer() const { return m_diarizer; }

    // The real whisper transcriber behind the channel interface; `observer`
    // sees the parameters of every whisper.cpp call.
    static QCoro::Task<std::shared_ptr<ChannelTranscriber>> loadWhisper(
        WhisperModel model, std::function<void(whisper_full_params&)> observer = {});

    struct DownloadWait;

private:
    QCoro::Task<void> awaitDownload(WhisperModel model, std::function<void(double)> progress);
    void write(const QString& id, const std::function<void(Meeting&)>& change);
    void detail(const QString& id, const QString& text, bool transcribing);
    QCoro::Task<bool> fail(QString id, QString message, QString description);

    MeetingStore& m_store;
    TelemetrySink& m_telemetry;
    Hooks m_hooks;
    Parts m_parts;
    std::shared_ptr<ChannelTranscriber> m_transcriber;
    std::shared_ptr<Diarizer> m_diarizer;
    // Bumped when a download returns, so late progress is dropped.
    quint64 m_downloadGeneration = 0;
    // Downloads runs are waiting for; ended with this object.
    std::vector<std::weak_ptr<DownloadWait>> m_downloadWaits;
    bool m_ending = false;
};

} // namespace kavu
