#pragma once

#include "records/ActionItem.h"
#include "records/CalendarEvent.h"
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
    // Newest first, the last meeting included; as a series' brief is built,
    // each holds its title, times, minutes, added to-dos and notes only.
    std::vector<Meeting> earlier;
    std::map<QString, std::vector<ActionItem>> repeats; // head's id -> its other copies

    // The open items split by owner, each in the order of `open`: the
    // user's, those with an owner (even an empty one), those with none.
    std::vector<ActionItem> mine() const;
    std::vector<ActionItem> owed() const;
    std::vector<ActionItem> unassigned() const;
    // The item followed by its repeats.
    std::vector<ActionItem> copies(const ActionItem& item) const;
    // How many meetings of `earlier` started after the item's first copy.
    int sessionsOpen(const ActionItem& item) const;
    // "Debes 2 pendientes · Te deben 1 · 3 sin responsable"; empty when
    // nothing is open.
    QString countsLine() const;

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

// The next calendar event that has a brief.
struct UpcomingBrief {
    QString seriesKey;
    CalendarEvent event;
    friend bool operator==(const UpcomingBrief&, const UpcomingBrief&) = default;
};

// What the cloud model works out of a brief's minutes.
struct BriefInsight {
    struct Topic {
        QString topic;    // at most 120 characters
        int sessions = 0; // meetings it came up in, at least 2
        friend bool operator==(const Topic&, const Topic&) = default;
    };
    std::optional<QString> context; // at most 400 characters
    QSet<QString> overdue;          // ActionItem ids
    std::vector<Topic> repeating;   // at most 3
    friend bool operator==(const BriefInsight&, const BriefInsight&) = default;
};

} // namespace kavu
