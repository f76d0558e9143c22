/*
 * Connects the application to a diarizer: it supplies the model folder, derives the speaker limit
 * from the invitation count and turns failures into an empty diarization. Callers can therefore
 * use the future's result without handling errors.
 */
#include "SpeakerDiarization.h"

#include "foundation/Log.h"
#include "records/MeetingStore.h"

#include <QDir>
#include <QFileInfo>

namespace kavu::SpeakerDiarization {

QString modelsURL()
{
    static const QString folder = QDir(MeetingStore::rootURL()).filePath(QStringLiteral("models/diarization"));
    return folder;
}

std::optional<int> speakerBound(std::optional<int> invitedOthers)
{
    if (!invitedOthers || *invitedOthers < 1)
        return std::nullopt;
    return *invitedOthers <= 2 ? *invitedOthers : *invitedOthers + 1;
}

QFuture<Diarization> diarize(const QString& path, Diarizer* diarizer, std::optional<int> invitedOthers)
{
    if (!diarizer || !QFileInfo::exists(path))
        return QtFuture::makeReadyValueFuture(Diarization::empty());
    // The limit and the plain count both go along: 3 invitees give a limit of 4. The first
    // continuation handles errors returned as values, the second exceptions thrown on the way.
    return diarizer->diarize(path, speakerBound(invitedOthers), invitedOthers, true)
        .then([path](const std::expected<Diarization, DiarizationError>& result) {
            if (result)
                return *result;
            logWarning(QStringLiteral("diarización fallida para %1: %2").arg(path, result.error().message));
            return Diarization::empty();
        })
        .onFailed([path] {
            logWarning(QStringLiteral("diarización fallida para %1: %2").arg(path, QStringLiteral("error inesperado")));
            return Diarization::empty();
        });
}

} // namespace kavu::SpeakerDiarization
