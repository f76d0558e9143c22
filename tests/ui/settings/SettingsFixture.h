#pragma once

#include "SignInFixture.h"
#include "model/StoreFixture.h"

#include "foundation/IsoDate.h"
#include "model/AudioRetention.h"
#include "records/Meeting.h"
#include "speakers/VoiceLibrary.h"
#include "ui/settings/SettingsViewModel.h"

#include <QFile>

namespace kavu::test {

// A settings view over fixture meetings in a temporary data folder, with
// the application's seams recorded.
class SettingsFixture : public SignInFixture {
protected:
    QString meetingFolder(const QString& id) const { return dataFolder + QStringLiteral("/meetings/") + id; }

    // A summarised meeting that ended `daysAgo` days ago, with both tracks.
    void meetingWithAudio(const QString& id, int daysAgo)
    {
        Meeting meeting = makeMeeting(id, clock.now().addDays(-daysAgo).addSecs(-1800), QStringLiteral("## Resumen\nok"));
        meeting.endedAt = clock.now().addDays(-daysAgo);
        ASSERT_TRUE(QDir().mkpath(meetingFolder(id)));
        QFile file(meetingFolder(id) + QStringLiteral("/meeting.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*meeting.encode());
        file.close();
        for (const char* track : {"mic.wav", "system.wav"})
            writeWav(meetingFolder(id) + u'/' + QLatin1StringView(track));
    }

    // A short, valid 16 kHz mono WAV file.
    static void writeWav(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const quint32 samples = 1600;
        // Copies: the parameter dies when the lambda returns.
        const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
        QByteArray bytes = "RIFF" + le32(36 + samples * 2) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(16000)
            + le32(32000) + le16(2) + le16(16) + "data" + le32(samples * 2);
        bytes += QByteArray(int(samples * 2), '\0');
        file.write(bytes);
    }

    void voicesFileInMeeting(const QString& id)
    {
        QFile file(meetingFolder(id) + QStringLiteral("/voices.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[]");
    }

    static VoiceProfile profile(const QString& name, const std::vector<std::pair<QString, QDateTime>>& samples,
                                const QDateTime& updatedAt = QDateTime(QDate(2026, 1, 5), QTime(12, 0), QTimeZone::UTC))
    {
        VoiceProfile p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.updatedAt = updatedAt;
        for (const auto& [app, date] : samples) {
            VoiceSample s;
            s.id = QUuid::createUuid();
            s.meetingID = QStringLiteral("m1");
            s.embedding = std::vector<float>(8, 0.5f);
            s.seconds = 12;
            s.appName = app;
            s.date = date;
            p.samples.push_back(s);
        }
        return p;
    }

    // Writes the voice library's file before the model loads it.
    void storeProfiles(const std::vector<VoiceProfile>& profiles)
    {
        QDir().mkpath(dataFolder + QStringLiteral("/voices"));
        QFile file(dataFolder + QStringLiteral("/voices/voices.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*encodeVoiceProfiles(profiles));
    }

    std::unique_ptr<SettingsViewModel> makeSettings(AppModel& model, Account& account)
    {
        SettingsViewModel::Actions actions;
        actions.relaunch = [this] { seams.calls.push_back(QStringLiteral("relaunch")); };
        actions.openOnboarding = [this] { seams.calls.push_back(QStringLiteral("onboarding")); };
        actions.hasUpdater = [this] { return updaterPresent; };
        actions.checkForUpdates = [this] { seams.calls.push_back(QStringLiteral("checkForUpdates")); };
        actions.openUrl = [this](const QUrl& url) { openedUrls.push_back(url); };
        actions.dropTelemetry = [this] { seams.calls.push_back(QStringLiteral("dropTelemetry")); };
        if (dropTelemetry)
            actions.dropTelemetry = dropTelemetry;
        return std::make_unique<SettingsViewModel>(model, account, std::move(actions));
    }

    bool updaterPresent = false;
    std::function<void()> dropTelemetry;
    std::vector<QUrl> openedUrls;
};

} // namespace kavu::test
