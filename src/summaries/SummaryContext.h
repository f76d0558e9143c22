#pragma once

#include "SummaryWords.h"
#include "foundation/Clock.h"
#include "records/MeetingTemplate.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kavu {

struct Meeting;

// What the summariser knows about a meeting besides its transcript.
struct SummaryContext {
    SummaryWords words;
    // Absent: the summariser classifies the meeting itself.
    std::optional<MeetingTemplate> templateKind;
    bool userSpoke = false;
    // One label for every other speaker, in speaker order.
    QStringList participants;
    QString userName;
    QString userRole;
    QString userContext;
    QString userStyle;
    double minutes = 0;
    bool othersUndiarized = false;
    QString history;
    QString projectPending;
    QStringList projectChoices;
    bool wantsTitle = false;
    QStringList seriesChoices;
    QString eventTitle;
    QStringList invitees;
    QString eventNotes;
    bool imported = false;
    bool wantsNames = false;
    QString userNotes;
    QStringList vocabulary;

    // The fields a meeting and the user's settings decide; the caller fills
    // in the rest (style, history, choices, event, notes, vocabulary).
    static SummaryContext fromMeeting(const Meeting& meeting, const QString& userName, const QString& userRole,
                                      const QString& userContext, const Clock& clock = Clock::system());

    // "el usuario", with the name and role as stored.
    QString userDescription() const;
    // Some participant still carries the interface's unnamed-speaker label.
    bool hasUnnamedParticipants() const;
};

} // namespace kavu
