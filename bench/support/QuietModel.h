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

} // namespace kavu::bench
