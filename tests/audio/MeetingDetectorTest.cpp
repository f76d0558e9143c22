/*
 * Feeds lists of recording streams to MeetingDetector and checks which meeting app it publishes
 * and after how many readings. Most rules run against FakeAudioServer, whose client list a test
 * sets before calling poll() by hand, so the number of readings, not elapsed time, decides the
 * outcome. The later tests use PulseAudioServer, which finds its daemon through the PULSE_SERVER
 * environment variable. PrivateSoundServer sets that variable when its daemon is ready and clears
 * it on destruction, so it has to stay alive while the server is read.
 */
#include "PrivateSoundServer.h"
#include "platform/FakeAudioServer.h"
#include "platform/PulseAudioServer.h"
#include "audio/MeetingDetector.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace kavu;

namespace {

// Leaves the corked and monitor flags at their defaults, which count as a running microphone
// stream; tests that need a rejected stream set one flag themselves.
RecordingClient client(const QString& binary, const QString& source = QStringLiteral("alsa_input.usb"))
{
    RecordingClient c;
    c.binary = binary;
    c.sourceName = source;
    return c;
}

const MeetingApp zoom{QStringLiteral("Zoom"), QStringLiteral("zoom")};

} // namespace

TEST(MeetingDetector, PublishesAfterTwoEqualReadingsAndEndsAfterFour)
{
    // Each step: what capture the server reports, and what is published after that poll.
    struct Step { bool zoomCapturing; std::optional<MeetingApp> published; };
    struct Case { const char* name; std::vector<Step> steps; };
    // In the third case the reading after one silent poll starts the count again: four more silent
    // polls are needed to end the call, not three.
    const std::vector<Case> cases = {
        {"a call starts and ends",
         {{true, std::nullopt}, {true, zoom}, {true, zoom}, {false, zoom}, {false, zoom}, {false, zoom}, {false, std::nullopt}}},
        {"a flickering reading publishes nothing new",
         {{true, std::nullopt}, {false, std::nullopt}, {true, std::nullopt}, {false, std::nullopt}, {true, std::nullopt}}},
        {"one silent poll does not end a call",
         {{true, std::nullopt}, {true, zoom}, {false, zoom}, {true, zoom}, {false, zoom}, {false, zoom}, {false, zoom}, {false, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAudioServer server;
        MeetingDetector detector(server);
        QSignalSpy changes(&detector, &MeetingDetector::activeMeetingChanged);
        int expectedChanges = 0;
        std::optional<MeetingApp> last;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            server.clients = c.steps[i].zoomCapturing ? std::vector{client(QStringLiteral("zoom"))}
                                                      : std::vector<RecordingClient>{};
            detector.poll();
            EXPECT_EQ(detector.activeMeeting(), c.steps[i].published) << "poll " << i;
            // Both sides start from none, so the first case expects two signals (none to zoom,
            // zoom to none) and the flickering case expects zero.
            if (c.steps[i].published != last)
                ++expectedChanges;
            last = c.steps[i].published;
        }
        EXPECT_EQ(changes.count(), expectedChanges);
    }
}

TEST(MeetingDetector, StartPollsAtOnceWithoutPublishing)
{
    FakeAudioServer server;
    server.clients = {client(QStringLiteral("zoom"))};
    MeetingDetector detector(server);
    // start() takes the first reading itself, so the single poll() below is already the second
    // equal one. No event loop runs here, so the timer cannot add a reading of its own.
    detector.start(2.0);
    EXPECT_FALSE(detector.activeMeeting());
    detector.poll(); // the first timer tick
    EXPECT_EQ(detector.activeMeeting(), zoom);
}

TEST(MeetingDetector, RefreshPublishesAtOnceAndCountsAsConfirmed)
{
    FakeAudioServer server;
    MeetingDetector detector(server);
    server.clients = {client(QStringLiteral("zoom"))};
    detector.refresh();
    EXPECT_EQ(detector.activeMeeting(), zoom);
    // Created after refresh(), so the signal for zoom is not counted and the final count of one
    // belongs to the change to slack alone.
    QSignalSpy changes(&detector, &MeetingDetector::activeMeetingChanged);
    detector.poll();
    EXPECT_EQ(changes.count(), 0);
    // Replacing a published app takes two equal readings, just like publishing the first one: the
    // first slack reading still leaves zoom in place.
    server.clients = {client(QStringLiteral("slack"))};
    detector.poll();
    EXPECT_EQ(detector.activeMeeting(), zoom);
    detector.poll();
    EXPECT_EQ(detector.activeMeeting(), (MeetingApp{QStringLiteral("Slack Huddle"), QStringLiteral("slack")}));
    // A new app replaces the old one without passing through none.
    EXPECT_EQ(changes.count(), 1);
}

TEST(MeetingDetector, OneReadingMatchesRunningInputsAgainstTheTable)
{
    // Each of these two differs from a matching zoom stream by one flag, so that flag alone must
    // cause the rejection.
    auto monitor = client(QStringLiteral("zoom"));
    monitor.sourceIsMonitor = true;
    auto paused = client(QStringLiteral("zoom"));
    paused.corked = true;
    struct Case { const char* name; std::vector<RecordingClient> clients; std::optional<MeetingApp> reading; };
    // The rows for an empty identifier and for our own process put a valid app second, which shows
    // that a rejected stream is passed over and does not end the search.
    const std::vector<Case> cases = {
        {"nothing records", {}, std::nullopt},
        {"an unknown recorder", {client(QStringLiteral("audacity"))}, std::nullopt},
        {"a browser keeps its own identifier", {client(QStringLiteral("firefox-esr"))},
         MeetingApp{QStringLiteral("Google Meet (Firefox)"), QStringLiteral("firefox-esr")}},
        {"the identifier is case-sensitive", {client(QStringLiteral("Zoom"))}, std::nullopt},
        {"recording a monitor is no microphone", {monitor}, std::nullopt},
        {"a paused stream is not capturing", {paused}, std::nullopt},
        {"an empty identifier is skipped", {client(QString()), client(QStringLiteral("Discord"))},
         MeetingApp{QStringLiteral("Discord"), QStringLiteral("Discord")}},
        {"our own process is never reported", {client(QStringLiteral("zoomkavu")), client(QStringLiteral("slack"))},
         MeetingApp{QStringLiteral("Slack Huddle"), QStringLiteral("slack")}},
        {"the first listed process wins", {client(QStringLiteral("teams-for-linux")), client(QStringLiteral("zoom"))},
         MeetingApp{QStringLiteral("Microsoft Teams"), QStringLiteral("teams-for-linux")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAudioServer server;
        server.clients = c.clients;
        // The last argument is the name to treat as our own process, which is why the zoomkavu
        // stream is ignored.
        EXPECT_EQ(MeetingDetector::appUsingMicrophone(server, MeetingDetector::knownApps(), QStringLiteral("zoomkavu")),
                  c.reading);
    }

    // A server error gives the same empty reading as a server where nothing records.
    FakeAudioServer broken;
    broken.clientsError = AudioServerError{QStringLiteral("Leer grabaciones activas"), 6};
    EXPECT_FALSE(MeetingDetector::appUsingMicrophone(broken));
}

TEST(MeetingDetector, TheCallsInputDeviceIsThatOfTheExactProcess)
{
    FakeAudioServer server;
    auto monitor = client(QStringLiteral("zoom"), QStringLiteral("speakers.monitor"));
    monitor.sourceIsMonitor = true;
    // The two decoys come first: matching by prefix would return "other", and ignoring the monitor
    // flag would return "speakers.monitor".
    server.clients = {client(QStringLiteral("zoom-helper"), QStringLiteral("other")), monitor,
                      client(QStringLiteral("zoom"), QStringLiteral("headset"))};
    EXPECT_EQ(MeetingDetector::inputDevice(server, QStringLiteral("zoom")), QStringLiteral("headset"));
    // "zoo" is a prefix of a listed binary and still must not match.
    EXPECT_EQ(MeetingDetector::inputDevice(server, QStringLiteral("zoo")), std::nullopt);
}

TEST(MeetingDetector, ARecordingProcessOnARealServerIsACall)
{
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready());
    PulseAudioServer server;
    // parecord is pacat under another name; the server reports the binary.
    const std::vector<KnownApp> table = {{QStringLiteral("pacat"), QStringLiteral("Grabadora")}};
    MeetingDetector detector(server, table);
    // Gives the detector one empty reading before the recorder exists, so the call has to be
    // confirmed from none.
    detector.poll();
    EXPECT_FALSE(detector.activeMeeting());

    // client() returns once the process has started, which is earlier than its stream reaching the
    // server; hence the wait of up to 100 × 50 ms = 5 s.
    auto recorder = sound.client(QStringLiteral("parecord"), {QStringLiteral("--device=mic"), QStringLiteral("/dev/null")});
    const MeetingApp expected{QStringLiteral("Grabadora"), QStringLiteral("pacat")};
    // The stream appears once parecord has connected.
    for (int i = 0; i < 100 && !MeetingDetector::appUsingMicrophone(server, table); ++i)
        QThread::msleep(50);
    EXPECT_EQ(MeetingDetector::inputDevice(server, QStringLiteral("pacat")), QStringLiteral("mic"));
    // The wait above reads through the static function and leaves the detector's count alone, so
    // these two polls are the two equal readings that publish.
    detector.poll();
    detector.poll();
    EXPECT_EQ(detector.activeMeeting(), expected);

    recorder->kill();
    recorder->waitForFinished();
    // The server may list the stream for a moment after the process is gone. Polling before it
    // disappears would count as another active reading and shift the four silent polls below.
    for (int i = 0; i < 100 && MeetingDetector::appUsingMicrophone(server, table); ++i)
        QThread::msleep(50);
    for (int i = 0; i < 3; ++i) {
        detector.poll();
        EXPECT_EQ(detector.activeMeeting(), expected);
    }
    detector.poll();
    EXPECT_FALSE(detector.activeMeeting());
}

TEST(AudioServerError, DescribesTheOperationAndTheCode)
{
    EXPECT_EQ((AudioServerError{QStringLiteral("Leer fuente de sonido"), 5}).description(),
              QStringLiteral("Leer fuente de sonido falló (código 5)"));
}

TEST(PulseAudioServer, NoServerIsAnErrorNotAHang)
{
    // The socket's folder does not exist, so the connection fails straight away.
    qputenv("PULSE_SERVER", "unix:/nonexistent/kavu-test-socket");
    PulseAudioServer server;
    auto clients = server.recordingClients();
    ASSERT_FALSE(clients);
    EXPECT_EQ(clients.error().operation, QStringLiteral("Conectar con el servidor de sonido"));
    EXPECT_TRUE(clients.error().description().startsWith(QStringLiteral("Conectar con el servidor de sonido falló (código ")));
    // The variable belongs to the whole process and would otherwise reach later tests.
    qunsetenv("PULSE_SERVER");
}

TEST(PulseAudioServer, ALostServerIsAnErrorAndANewOneIsReachedAgain)
{
    // Created before any daemon runs, so the connection has to be made when a call needs it, not
    // in the constructor.
    PulseAudioServer server;
    {
        test::PrivateSoundServer first;
        ASSERT_TRUE(first.ready());
        ASSERT_TRUE(server.recordingClients());
        EXPECT_EQ(server.defaultSinkMonitorName(), QStringLiteral("speakers.monitor"));
    }
    EXPECT_FALSE(server.recordingClients());
    // This daemon has its own temporary folder and so another socket path; the same server object
    // must read PULSE_SERVER again to reach it.
    test::PrivateSoundServer second;
    ASSERT_TRUE(second.ready());
    EXPECT_TRUE(server.recordingClients());
    EXPECT_EQ(server.defaultSourceName(), QStringLiteral("mic"));
}
