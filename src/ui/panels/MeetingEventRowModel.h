#pragma once

#include "records/CalendarEvent.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>
#include <utility>
#include <vector>

namespace kavu {

class AppModel;
struct Meeting;

// The calendar event of one meeting: what the row says, and the chooser's
// events around the meeting. Choosing goes through the model's setEvent.
class MeetingEventRowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QString meetingID READ meetingID WRITE setMeetingID NOTIFY changed)
    // "event", "pending" or "none".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString eventTitle READ eventTitle NOTIFY changed)
    Q_PROPERTY(QString eventTime READ eventTime NOTIFY changed)
    Q_PROPERTY(QString inviteeCount READ inviteeCount NOTIFY changed)
    Q_PROPERTY(QString inviteeNames READ inviteeNames NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QVariantList choices READ choiceValues NOTIFY changed)
    Q_PROPERTY(bool offersNoEvent READ offersNoEvent NOTIFY changed)

public:
    enum class Content { event, pending, none };

    explicit MeetingEventRowModel(QObject* parent = nullptr);

    // Start and end times in the short style, " – " between.
    static QString timeRange(const CalendarEvent& event);
    static Content content(const Meeting& meeting);
    // The window the chooser asks the calendar for: the start, and the end
    // or `now` while the meeting has none.
    static std::pair<QDateTime, QDateTime> window(const Meeting& meeting, const QDateTime& now);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    QString meetingID() const { return m_meetingID; }
    void setMeetingID(const QString& id);

    QString content() const;
    QString eventTitle() const;
    QString eventTime() const;
    QString inviteeCount() const;
    QString inviteeNames() const;
    QString buttonTitle() const;
    bool loaded() const { return m_choices.has_value(); }
    const std::optional<std::vector<CalendarEvent>>& choices() const { return m_choices; }
    QVariantList choiceValues() const;
    bool offersNoEvent() const;

    // The chooser opened: loads the events; the list of the previous load
    // stays until the new one lands.
    Q_INVOKABLE void load();
    // The chooser closed: a load still running lands nowhere.
    Q_INVOKABLE void cancelLoad() { ++m_generation; }
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void chooseNone();

signals:
    void changed();
    // A load finished (tests wait for it).
    void choicesLoaded();

private:
    std::optional<Meeting> meeting() const;

    QPointer<AppModel> m_model;
    QString m_meetingID;
    std::optional<std::vector<CalendarEvent>> m_choices;
    quint64 m_generation = 0;
};

void registerEventRowType();

} // namespace kavu
