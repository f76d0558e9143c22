#pragma once

#include "CalendarSource.h"

#include <QFileSystemWatcher>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kavu {

class Settings;

// The user's .ics calendars: every .ics file in the calendar folder (a
// setting), read with libical. Access means the folder is set and readable;
// a change of a file in it is the store's change signal.
class IcsCalendarSource final : public CalendarSource {
    Q_OBJECT
public:
    static constexpr auto folderKey = "calendarFolder";
    static constexpr auto userEmailKey = "calendarUserEmail";
    static constexpr auto sourceID = "ics";

    // `accountEmail` gives the signed-in account's address, the user when the
    // setting is empty.
    explicit IcsCalendarSource(Settings& settings, QObject* parent = nullptr,
                               std::function<QString()> accountEmail = {});
    // Ends a reading process at once: the application quits without waiting
    // for a read.
    ~IcsCalendarSource() override;

    QString id() const override { return QString::fromLatin1(sourceID); }
    bool isAuthorized() const override;
    QFuture<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) override;
    // Opens the chooser when one was given and no readable folder is set:
    // a chosen folder is stored and answers; a cancelled chooser refuses.
    QFuture<bool> requestAccess() override;

    // Asks the user for a folder; nothing when cancelled. The screens' layer
    // hands it in, so this folder stays free of Gui.
    using FolderChooser = std::function<QFuture<std::optional<QString>>()>;
    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }
    // Opens the chooser whatever the current folder; true when the chosen
    // folder is readable, false when cancelled or without a chooser.
    QFuture<bool> chooseFolder();
    // Stores the calendar folder and watches it.
    void setFolder(const QString& path);

    // The searched video-call hosts in order, with their service keys.
    static const std::vector<std::pair<QString, QString>>& videoHosts();

    struct IcsFile {
        QString name; // for the log; may be empty
        QByteArray text;
    };

    // The kept, mapped occurrences of the calendars in `icsTexts` that overlap
    // the range, by start. `userEmail` recognises the user among attendees;
    // when empty, a calendar that names its owner's address gives the user.
    static std::vector<CalendarEvent> eventsIn(const std::vector<IcsFile>& icsFiles, const QDateTime& from,
                                               const QDateTime& to, const QString& userEmail);
    static std::vector<CalendarEvent> eventsIn(const std::vector<QByteArray>& icsTexts, const QDateTime& from,
                                               const QDateTime& to, const QString& userEmail);

    // Watches the folder and its files again, e.g. after the setting changed.
    void rewatch();

    // The program that reads one file in a process of its own: the
    // application folder's, else the build's.
    static QString readerProgram();
    // Another reading program, for tests.
    void setReaderProgram(const QString& program) { m_readerProgram = program; }

    // Held by the reads, which may outlive the source.
    struct Reads;

private:
    QString folder() const;

    Settings& m_settings;
    std::function<QString()> m_accountEmail;
    FolderChooser m_chooser;
    QString m_readerProgram;
    std::shared_ptr<Reads> m_reads;
    QFileSystemWatcher m_watcher;
};

} // namespace kavu
