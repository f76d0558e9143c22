#pragma once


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

    NotesSection(MeetingStore& store, SetNotes setNotes, QObject* parent = nullptr);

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
    // Runs the scheduled save: its timer calls it once the 0.8 s since the
    // last keystroke have passed (a monotonic wait, so a wall clock set back
    // cannot hold a save); tests call it to end the pause.
    void runDueSave();
    bool saveTimerActive() const { return m_timer.isActive(); }
    bool hasPendingSave() const { return m_pending.has_value(); }

signals:
    void draftChanged();

private:
    QPointer<MeetingStore> m_store;
    SetNotes m_setNotes;
    QString m_meetingID;
    QString m_draft;
    std::optional<QString> m_loadedFor;
    struct Pending { QString meetingID; };
    std::optional<Pending> m_pending;
    QTimer m_timer;
};

} // namespace kavu
