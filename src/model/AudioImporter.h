#pragma once

#include "foundation/Clock.h"
#include "foundation/TelemetrySink.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace kavu {

class MeetingStore;

// Brings an audio file of a meeting into Kavu: checks it, refuses one it
// already holds, makes a meeting whose system track is the converted file and
// queues it. The file is read and converted off the main thread.
class AudioImporter {
public:
    struct Outcome {
        std::optional<QString> meetingID;
        std::optional<QString> message;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    using Enqueue = std::function<void(const QString& meetingID)>;
    // Decodes the source into a track; the audio library's by default.
    using Converter = std::function<bool(const QString& source, const QString& track)>;

    AudioImporter(MeetingStore& store, TelemetrySink& telemetry, Enqueue enqueue, const Clock& clock = Clock::system(),
                  Converter converter = {});

    QCoro::Task<Outcome> importAudio(QString path);

private:
    MeetingStore& m_store;
    TelemetrySink& m_telemetry;
    Enqueue m_enqueue;
    const Clock& m_clock;
    Converter m_converter;
};

} // namespace kavu
