#include "Utterances.h"

#include <algorithm>

namespace kavu {

std::vector<TranscriptSegment> mergeIntoUtterances(const std::vector<TranscriptSegment>& segments, double maxGap,
                                                   double maxLength)
{
    std::vector<TranscriptSegment> out;
    out.reserve(segments.size());
    for (const TranscriptSegment& s : segments) {
        if (!out.empty()) {
            TranscriptSegment& last = out.back();
            // Comparisons with NaN are false, so such a segment stays apart.
            if (last.speaker == s.speaker && s.start - last.end <= maxGap && s.end - last.start <= maxLength) {
                // A segment inside the entry must not cut its end short.
                last.end = std::max(last.end, s.end);
                last.text += u' ' + s.text;
                continue;
            }
        }
        out.push_back(s);
    }
    return out;
}

} // namespace kavu
