#pragma once

#include "records/TranscriptSegment.h"

#include <vector>

namespace kavu {

// Joins each segment to the previous entry when both have the same speaker,
// the gap between them is at most `maxGap` (overlaps always qualify) and the
// joined span is at most `maxLength` seconds. Segments are taken in the order
// given. A time that is not a number joins nothing.
std::vector<TranscriptSegment> mergeIntoUtterances(const std::vector<TranscriptSegment>& segments, double maxGap,
                                                   double maxLength);

} // namespace kavu
