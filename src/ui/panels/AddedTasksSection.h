#pragma once

#include "records/ActionItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace kavu {

class MeetingStore;
class TaskStore;

// The to-dos the user typed for one meeting: their rows with statuses from
// the task store, and the entry field's draft. Adding and deleting go
// through the application model's actions, given here as callbacks.
class AddedTasksSection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)

public:
    struct Actions {
        std::function<bool(const QString& typed, const QString& meetingID)> addTask;
        std::function<void(const ActionItem& item)> deleteAddedTask;
        std::function<QString()> userName;
    };

    AddedTasksSection(MeetingStore& store, TaskStore& tasks, QString meetingID, Actions actions,
                      QObject* parent = nullptr);

    // The meeting's added to-dos as the task views see them, in stored order.
    std::vector<ActionItem> items() const;
    QVariantList rows() const { return m_rows; }

    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    // The "Agregar" button shows while the draft holds more than spaces and tabs.
    bool canAdd() const;

    // Return in the field or "Agregar": the draft is emptied only when added.
    Q_INVOKABLE void add();
    // The box of row `index`: open becomes done, anything else open.
    Q_INVOKABLE void toggle(int index);
    Q_INVOKABLE void remove(int index);

signals:
    void changed();

private:
    void refresh();
    QVariantList makeRows() const;

    QPointer<MeetingStore> m_store;
    QPointer<TaskStore> m_tasks;
    QString m_meetingID;
    Actions m_actions;
    QString m_draft;
    QVariantList m_rows;
};

} // namespace kavu
