#pragma once

#include "model/MeetingBrief.h"

#include <QString>

#include <vector>

namespace kavu {

// The lists and counts the brief and series pages read off a brief: the
// user's own to-dos, the ones others owe and the ones without owner, a
// to-do's copies in older meetings and how many sessions it has been open.
namespace BriefLists {

std::vector<ActionItem> mine(const MeetingBrief& brief);
std::vector<ActionItem> owed(const MeetingBrief& brief);
std::vector<ActionItem> unassigned(const MeetingBrief& brief);

// The to-do itself, then its repeats in older meetings.
std::vector<ActionItem> copies(const MeetingBrief& brief, const ActionItem& item);
// Meetings of `earlier` that started after the to-do's first appearance.
int sessionsOpen(const MeetingBrief& brief, const ActionItem& item);

// "Debes 2 pendientes · Te deben 1 · 3 sin responsable"; empty when all are 0.
QString countsLine(const MeetingBrief& brief);

} // namespace BriefLists

} // namespace kavu
