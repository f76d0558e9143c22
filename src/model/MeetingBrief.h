#pragma once

#include "records/ActionItem.h"
#include "records/Meeting.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kavu {

// What to know before the next meeting of a recurring series.
struct MeetingBrief {
    QString seriesKey;
    QString lastMeetingID;
    QDateTime lastDate;
    std::vector<ActionItem> open;
    QStringList pickUp;
    std::optional<QString> notes;
    std::vector<Meeting> earlier;                       // newest first, the last meeting included
    std::map<QString, std::vector<ActionItem>> repeats; // head's key -> its other copies

    struct Merged {
        std::vector<ActionItem> open;
        std::map<QString, std::vector<ActionItem>> repeats;
    };
    // Groups open to-dos (newest first) into one head per group and the
    // head's repeats. The insights layer may hand in its own.
    using Merger = std::function<Merged(const std::vector<ActionItem>&, const QSet<QString>& notSame,
                                        const QSet<QString>& sameAs)>;
    static Merged merged(const std::vector<ActionItem>& items, const QSet<QString>& notSame,
                         const QSet<QString>& sameAs);
};

} // namespace kavu
