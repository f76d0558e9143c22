#pragma once

#include "records/TranscriptSegment.h"
#include "speakers/DiarizationKit/Diarization.h"
#include "transcription/WhisperSegment.h"

#include <QSet>
#include <QString>

#include <vector>

namespace kavu {

// Makes one transcript of a meeting's two tracks: the microphone is the user,
// the system track everyone else, split by the diarizer's turns. Speech that
// reached both tracks is kept once, on the side that had it first.
class TranscriptMerger {
public:
    static std::vector<TranscriptSegment> merge(const std::vector<WhisperSegment>& mic,
                                                const std::vector<WhisperSegment>& system,
                                                const std::vector<SpeakerTurn>& turns);

    static std::vector<TranscriptSegment> mergeIntoUtterances(const std::vector<TranscriptSegment>& segments,
                                                              double maxGap, double maxLength);

    // System segments cut where the speaker of their words changes.
    static std::vector<TranscriptSegment> assignSpeakers(const std::vector<WhisperSegment>& system,
                                                         const std::vector<SpeakerTurn>& turns);

    // Lower-cased words of 3 or more letters or digits that are no stopword.
    static QSet<QString> contentWords(const QString& text);

    static const QSet<QString>& stopwords();

private:
    static int speaker(double from, double to, const std::vector<SpeakerTurn>& turns);
    static std::vector<TranscriptSegment> absorbStrayWords(std::vector<TranscriptSegment> runs);
    static bool isEcho(const TranscriptSegment& mine, const std::vector<TranscriptSegment>& others);
};

} // namespace kavu
