#pragma once

#include <QString>

namespace kavu {

// The one place that decides Kavu's data folder; everything that writes
// under it asks here, so nothing creates an empty "Kavu" beside a former
// folder that has not moved yet.
class DataFolder {
public:
    // $XDG_DATA_HOME/Kavu (or the former folder while it cannot move),
    // fixed at its first use, after the one-time move.
    static QString root();
    // Picks the data folder inside `dataHome`, moving a former "Velkor"
    // folder to "Kavu" when only the former exists.
    static QString resolve(const QString& dataHome);
};

} // namespace kavu
