#include "AppModel.h"

#include "audio/SystemAudioTap.h"
#include "foundation/AppLanguage.h"
#include "foundation/AtomicFile.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "models/WhisperModel.h"
#include "platform/PulsePlayback.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <QtConcurrentRun>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace kavu {

namespace {
constexpr int kToneRate = 44100;

// A short tone of our own: 16-bit mono samples.
QByteArray toneSamples()
{
    constexpr int frames = kToneRate * 3 / 10;
    QByteArray samples(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const double fade = std::min(1.0, std::min(i, frames - i) / (kToneRate * 0.01));
        const auto value = qint16(std::lround(12000 * fade * std::sin(2 * std::numbers::pi * 880 * i / kToneRate)));
        qToLittleEndian(value, samples.data() + 2 * i);
    }
    return samples;
}

// The tone as a WAV file, for the player program.
QByteArray testTone()
{
    const QByteArray samples = toneSamples();
    QByteArray wav;
    const auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    const auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    u32(quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(kToneRate); u32(kToneRate * 2); u16(2); u16(16);
    wav.append("data");
    u32(quint32(samples.size()));
    wav.append(samples);
    return wav;
}

bool playWithPaplay(const QString& path)
{
    return QProcess::startDetached(QStringLiteral("paplay"), {path});
}
} // namespace

void AppModel::setDownloadProgress(std::optional<double> progress)
{
    if (m_downloadProgress == progress)
        return;
    m_downloadProgress = progress;
    emit downloadProgressChanged();
}

void AppModel::setPreparingModel(bool preparing, std::optional<QString> error)
{
    if (m_modelPreparationError != error) {
        m_modelPreparationError = std::move(error);
        emit modelPreparationErrorChanged();
    }
    if (m_isPreparingModel != preparing) {
        m_isPreparingModel = preparing;
        emit isPreparingModelChanged();
    }
}

void AppModel::setTestRecordingEndsAt(std::optional<QDateTime> end)
{
    if (m_testRecordingEndsAt == end)
        return;
    m_testRecordingEndsAt = std::move(end);
    emit testRecordingEndsAtChanged();
}

void AppModel::prepareTranscriptionModel()
{
    const WhisperModel model = WhisperModel::fromRawValue(m_modelName).value_or(WhisperModel::largeTurbo);
    if (model.isDownloaded() || m_isPreparingModel)
        return;
    setPreparingModel(true, std::nullopt);
    [](QPointer<AppModel> self, WhisperModel model) -> QCoro::Task<> {
        // Progress that arrives after the download returned is dropped, so
        // the screens never show a download that has ended.
        auto finished = std::make_shared<bool>(false);
        const DownloadResult result = co_await model.ensureDownloaded([self, finished](double fraction) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, finished, fraction] {
                    if (self && !*finished)
                        self->setDownloadProgress(fraction);
                },
                Qt::QueuedConnection);
        });
        *finished = true;
        if (!self)
            co_return;
        std::optional<QString> error;
        if (!result)
            error = result.error().message;
        // The error first, then the progress and the flag, as the screens read them.
        if (error) {
            self->m_modelPreparationError = error;
            emit self->modelPreparationErrorChanged();
        }
        self->setDownloadProgress(std::nullopt);
        self->setPreparingModel(false, self->m_modelPreparationError);
    }(QPointer<AppModel>(this), model);
}

QCoro::Task<bool> AppModel::verifySystemAudio()
{
    if (m_recordingID || m_isVerifyingSystemAudio)
        co_return !m_isVerifyingSystemAudio;
    m_isVerifyingSystemAudio = true;
    QPointer<AppModel> self(this);

    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("kavu-audio-check-%1.wav").arg(uuid));
    auto tap = std::make_unique<SystemAudioTap>(*m_audio, WriterClocks{.wall = m_clock});
    if (!tap->start(path, m_clock->now())) {
        QFile::remove(path);
        m_isVerifyingSystemAudio = false;
        co_return false;
    }

    co_await QCoro::sleepFor(std::chrono::milliseconds(1200));
    // The sound is played by another process, paplay. Its file is written
    // off the interface thread, as every file is.
    const QString tone = QDir(QDir::tempPath()).filePath(QStringLiteral("kavu-audio-check-tone-%1.wav").arg(uuid));
    const bool toneWritten = co_await QtConcurrent::run(&backgroundPool(), [tone] {
        return writeFileAtomically(tone, testTone()).has_value();
    });
    const auto play = m_playTestSound ? m_playTestSound : std::function<bool(const QString&)>(playWithPaplay);
    if (!toneWritten || !play(tone)) {
        // Without the player, the same tone from this process. A sink's
        // monitor hears this process's own playback as well, so this verdict
        // still says whether the default output's sound reaches the capture.
        logWarning(QStringLiteral("no se pudo lanzar paplay; el sonido de prueba suena desde Kavu"));
        playOnDefaultOutput(toneSamples(), kToneRate); // not awaited, as the player is not
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(1300));

    tap->stop();
    const bool heard = tap->peakLevel() > 0;
    tap.reset();
    QFile::remove(path);
    QFile::remove(tone);
    if (!self)
        co_return heard;
    m_systemAudioVerified = heard;
    emit systemAudioVerifiedChanged();
    setSystemAudioHeard(heard);
    m_isVerifyingSystemAudio = false;
    co_return heard;
}

QCoro::Task<> AppModel::startTestRecording(double seconds)
{
    QPointer<AppModel> self(this);
    const auto id = co_await startRecording(kavu::tr("Grabación de prueba"), false);
    if (!self || !id)
        co_return;
    setTestRecordingEndsAt(m_clock->now().addMSecs(qint64(seconds * 1000)));
    showInLibrary({std::nullopt, *id, false});
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(seconds * 1000)));
    if (!self)
        co_return;
    // Not when the user stopped it first or another recording runs.
    if (m_recordingID == id)
        stopRecording();
    setTestRecordingEndsAt(std::nullopt);
}

} // namespace kavu
