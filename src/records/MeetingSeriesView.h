#pragma once

#include "records/MeetingSeries.h"

#include <QString>

#include <vector>

namespace kavu {

class ProjectStore;

// A group as MeetingSeries::all or ProjectStore::groups make it, pointing
// into the meetings it was made from instead of copying them: for lists
// that read a group's title and count. Valid while those meetings are.
struct MeetingSeriesView {
    MeetingSeries::Kind kind = MeetingSeries::Kind::series;
    QString key;
    QString title;
    std::vector<const Meeting*> meetings; // oldest first

    QString id() const;
    // The group with its meetings copied.
    MeetingSeries copy() const;
};

// MeetingSeries::all without the copies.
std::vector<MeetingSeriesView> seriesViews(const std::vector<Meeting>& meetings);
// Sorts the meetings by start, oldest first, then the groups by the start of
// their latest meeting, newest first; ties keep their order.
void sortGroupViews(std::vector<MeetingSeriesView>& groups);
// ProjectStore::groups without the copies.
std::vector<MeetingSeriesView> projectViews(const ProjectStore& projects, const std::vector<Meeting>& meetings);

} // namespace kavu
