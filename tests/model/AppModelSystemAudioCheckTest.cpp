#include "ModelTestSupport.h"

#include "audio/PrivateSoundServer.h"
#include "platform/PulseAudioServer.h"

#include <QThread>

namespace kavu::test {
namespace {

using AppModelSystemAudioCheckTest = ModelFixture;

// The check of system audio on a real default output: paplay's tone is
// heard; without paplay the same tone from Kavu itself, which a sink's
// monitor hears too; a player that plays nothing is not.
TEST_F(AppModelSystemAudioCheckTest, TheSystemAudioCheckHearsTheDefaultOutput)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready());
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir nothing;
    struct Row {
        const char* name;
        bool silentPlayer; // a player that starts and plays nothing
        bool noPaplay;     // paplay cannot be launched
        bool heard;
    };
    const std::vector<Row> table = {
        {"paplay", false, false, true},
        {"no paplay: Kavu plays it", false, true, true},
        {"a player that plays nothing", true, false, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        settings->remove(QStringLiteral("systemAudioHeard"));
        PulseAudioServer pulse;
        auto env = environment();
        env.clock = &Clock::system();
        env.audio = &pulse;
        if (row.silentPlayer)
            env.playTestSound = [](const QString&) { return true; };
        TestableAppModel model(std::move(env));
        if (row.noPaplay)
            qputenv("PATH", nothing.path().toUtf8());
        const bool verdict = QCoro::waitFor(model.verifySystemAudio());
        qputenv("PATH", path);
        EXPECT_EQ(verdict, row.heard);
        EXPECT_EQ(model.systemAudioVerified(), std::optional<bool>(row.heard));
        EXPECT_EQ(settings->boolValue(QStringLiteral("systemAudioHeard")), std::optional<bool>(row.heard));
        EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("kavu-audio-check-*")}).isEmpty());
        // A tone still playing must not reach the next row's check.
        QThread::msleep(400);
    }
}

} // namespace
} // namespace kavu::test
