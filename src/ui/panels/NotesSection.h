#pragma once

#include "foundation/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace kavu {

class MeetingStore;

// "Mis notas": the editor's text belongs to the meeting it was loaded for,
// and is stored through the save action 0.8 s after the last keystroke, when
// the page switches to another meeting, or at once when the section goes.
class NotesSection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)

public:
    using SetNotes = std::function<void(const QString& text, const QString& meetingID)>;

    NotesSection(MeetingStore& store, SetNotes setNotes, const Clock& clock = Clock::system(),
                 QObject* parent = nullptr);

    QString draft() const { return m_draft; }
    // A keystroke: restarts the 0.8 s wait, remembering this meeting.
    void setDraft(const QString& draft);

    // The section shows `meetingID`: the previous meeting's edits are stored
    // under its own identifier, then the new notes come in.
    Q_INVOKABLE void show(const QString& meetingID);
    // The section goes away: the current meeting's edits are stored at once.
    Q_INVOKABLE void leave();

    void load();
    void save(const QString& meetingID);
    // Runs the scheduled save once its 0.8 s have passed by the clock; a timer
    // calls it, tests call it after stepping the clock.
    void runDueSave();
    bool hasPendingSave() const { return m_pending.has_value(); }

signals:
    void draftChanged();

private:
    QPointer<MeetingStore> m_store;
    SetNotes m_setNotes;
    const Clock& m_clock;
    QString m_meetingID;
    QString m_draft;
    std::optional<QString> m_loadedFor;
    struct Pending { QString meetingID; QDateTime due; };
    std::optional<Pending> m_pending;
    QTimer m_timer;
};

} // namespace kavu
