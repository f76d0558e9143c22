#pragma once

// The application model over a data folder with nothing of the desktop
// behind it, for the benchmarks: settings in a file of their own, the
// notifications, login item and sound server faked, telemetry dropped and no
// calendar.
#include "foundation/Settings.h"
#include "foundation/TelemetrySink.h"
#include "model/AppModel.h"
#include "platform/FakeAudioServer.h"
#include "platform/FakeLoginItem.h"
#include "platform/FakeNotifications.h"
#include "records/ProjectStore.h"
#include "support/GeneratedMeetings.h"

#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>

namespace kavu::bench {

struct QuietModel {
    QuietModel(const QString& dataFolder, const QString& settingsPath, const std::optional<QString>& userName)
        : settings(settingsPath)
    {
        if (userName)
            settings.setString(QStringLiteral("userName"), *userName);
        AppModel::Environment env;
        env.settings = &settings;
        env.telemetry = &telemetry;
        env.dataFolder = dataFolder;
        env.notifications = &notifications;
        env.loginItem = &loginItem;
        env.audio = &audio;
        env.calendarSources = std::vector<std::unique_ptr<CalendarSource>>{};
        env.registerCredentials = false;
        model = std::make_unique<AppModel>(std::move(env));
    }

    // The model goes first: it holds the others.
    Settings settings;
    FakeNotifications notifications;
    FakeLoginItem loginItem;
    FakeAudioServer audio;
    NullTelemetrySink telemetry;
    std::unique_ptr<AppModel> model;
};

// A generated data folder in a temporary folder, the last meeting an hour
// ago so every week up to now has some, and the quiet model over it.
struct QuietLibrary {
    QTemporaryDir root;
    QString data = root.filePath(QStringLiteral("Kavu"));
    std::optional<QuietModel> quiet;

    // None, with the reason on standard error, when the folder cannot be written.
    static std::unique_ptr<QuietLibrary> make(int meetings, int segments, const std::optional<QString>& userName)
    {
        return written(userName, [&](const QString& data) {
            return writeMeetings(data, meetings, segments, QDateTime::currentDateTimeUtc().addSecs(-3600));
        });
    }

    // Meetings of one long weekly series that are also one project, the
    // last a day ago: where the series, project and brief pages, and the
    // library's groups, are heaviest. The project registered as "Ventas".
    static std::unique_ptr<QuietLibrary> makeSeries(int meetings, int segments, const std::optional<QString>& userName)
    {
        auto library = written(userName, [&](const QString& data) {
            return writeSeriesMeetings(data, meetings, segments, QDateTime::currentDateTimeUtc().addDays(-1));
        });
        if (library)
            library->project = library->model().projects().registerName(QStringLiteral("Ventas")).value_or(QString());
        if (library && library->project.isEmpty()) {
            std::fprintf(stderr, "could not register the project\n");
            return nullptr;
        }
        return library;
    }

    AppModel& model() { return *quiet->model; }
    QString project; // the project's key, with makeSeries()

private:
    template <typename Write>
    static std::unique_ptr<QuietLibrary> written(const std::optional<QString>& userName, Write write)
    {
        auto library = std::make_unique<QuietLibrary>();
        if (!library->root.isValid() || write(library->data) < 0) {
            std::fprintf(stderr, "could not write the data folder\n");
            return nullptr;
        }
        library->quiet.emplace(library->data, library->root.filePath(QStringLiteral("settings.json")), userName);
        return library;
    }
};

} // namespace kavu::bench
