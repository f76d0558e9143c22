/*
 * Imports one audio file as a coroutine: inspect it on a worker, look for a duplicate, create and
 * save the meeting, convert the track on a worker, then queue the meeting. The outcome tells the
 * cases apart: an id alone is a new import, an id with a message is a file already held, and a
 * message alone is a failure. A failed conversion removes the meeting again.
 */
#include "model/AudioImporter.h"

#include "audio/AudioImport.h"
#include "foundation/AppLanguage.h"
#include "records/MeetingStore.h"

#include <QPromise>
#include <QThreadPool>

#include <qcorofuture.h>

#include <memory>

namespace kavu {

namespace {

// Runs `work` on a pool thread; the future carries its result back.
template <typename Work>
auto onWorker(Work work) -> QFuture<decltype(work())>
{
    using Result = decltype(work());
    // QPromise can be moved but not copied; shared ownership lets the task keep it alive after
    // this function has returned.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// Only the too long and empty failures have their own text; any other error gets the general
// message about formats.
QString inspectMessage(const AudioImport::Error& error)
{
    if (const auto* failure = std::get_if<AudioImport::Failure>(&error)) {
        if (*failure == AudioImport::Failure::tooLong)
            return kavu::tr("Ese audio dura más de 3 horas. Kavu importa grabaciones de reuniones de hasta 3 horas.");
        if (*failure == AudioImport::Failure::empty)
            return kavu::tr("Ese audio está vacío o dura muy poco.");
    }
    return kavu::tr("Kavu no pudo leer ese archivo. Prueba con un audio m4a, mp3, wav o aiff.");
}

} // namespace

AudioImporter::AudioImporter(MeetingStore& store, TelemetrySink& telemetry, Enqueue enqueue, const Clock& clock,
                             Converter converter)
    : m_store(store), m_telemetry(telemetry), m_enqueue(std::move(enqueue)), m_clock(clock)
    , m_converter(converter ? std::move(converter) : Converter([](const QString& source, const QString& track) {
          return AudioImport::convert(source, track).has_value();
      }))
{
}

QCoro::Task<AudioImporter::Outcome> AudioImporter::importAudio(QString path)
{
    const Clock& clock = m_clock;
    // The path is copied into the task, but the clock goes by reference and must outlive the
    // inspection.
    const auto inspected = co_await onWorker([path, &clock] { return AudioImport::inspect(path, clock); });
    if (!inspected)
        co_return Outcome{std::nullopt, inspectMessage(inspected.error())};
    const AudioImport::Info info = *inspected;

    // Compares with the hash stored below by earlier imports. Nothing is awaited between this
    // check and that save, so another import on this thread cannot run in between and miss the
    // hash.
    for (const Meeting& meeting : m_store.meetings())
        if (meeting.importedFileHash == info.hash)
            co_return Outcome{meeting.id, kavu::tr("Ese audio ya está en Kavu: «%1».").arg(meeting.shownTitle())};

    const auto created = m_store.create(kavu::tr("Audio importado"));
    if (!created)
        co_return Outcome{std::nullopt, kavu::tr("No se pudo importar: %1").arg(created.error().message)};
    const QString id = created->id;
    if (auto meeting = m_store.meeting(id)) {
        meeting->title = info.name;
        meeting->startedAt = info.recordedAt;
        // The duration is in seconds and addMSecs takes milliseconds: 90.5 becomes 90500.
        meeting->endedAt = info.recordedAt.addMSecs(static_cast<qint64>(info.duration * 1000));
        meeting->importedAt = m_clock.now();
        meeting->importedFileHash = info.hash;
        meeting->status = MeetingStatus::transcribing;
        meeting->statusDetail = kavu::tr("Preparando el audio…");
        m_store.save(*meeting);
    }

    // The folder the store made for this meeting.
    const std::optional<QString> folder = m_store.folderPath(id);
    // Stays false when the meeting has no folder, so that case takes the same cleanup as a failed
    // conversion.
    bool converted = false;
    if (folder) {
        const QString target = *folder + QStringLiteral("/system.wav");
        converted = co_await onWorker([path, target, convert = m_converter] { return convert(path, target); });
    }
    if (!converted) {
        // Takes the stored hash away with the meeting; left behind, it would make the next try
        // with this file look like a duplicate.
        m_store.remove(id);
        co_return Outcome{std::nullopt, kavu::tr("Kavu no pudo convertir ese audio. Prueba con otro formato (m4a, mp3, wav).")};
    }

    m_telemetry.track(QStringLiteral("audio_imported"),
                      {{QStringLiteral("minutes"), QString::number(static_cast<qint64>(info.duration / 60))}});
    // Comes last, once system.wav has been converted, so the queue is not given a meeting that
    // still lacks its track.
    m_enqueue(id);
    co_return Outcome{id, std::nullopt};
}

} // namespace kavu
