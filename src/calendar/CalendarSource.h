#pragma once

#include "records/CalendarEvent.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace kavu {

// One calendar provider. Queries run off the caller's thread; the caller
// awaits the future.
class CalendarSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CalendarSource() override = default;

    // Equal to the `source` of the events it makes.
    virtual QString id() const = 0;
    // Whether the provider's events may be read now; asked afresh each time.
    virtual bool isAuthorized() const = 0;

    // The provider's events in the range, mapped; empty without access.
    virtual QFuture<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) = 0;
    // True when access is granted; a failed request is false.
    virtual QFuture<bool> requestAccess() = 0;

signals:
    // The provider's events may have changed.
    void storeChanged();
};

// The service key of a call application's display name ("Microsoft Teams"
// gives "teams"), or nothing.
std::optional<QString> videoHostForApp(const QString& appName);

} // namespace kavu
