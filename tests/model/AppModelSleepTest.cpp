#include "ModelTestSupport.h"
#include "NotificationServer.h"

#include "audio/AudioTestSupport.h"
#include "platform/LogindSleepWatcher.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kavu::test {

// logind's manager as the test owns it on the private system bus: each
// inhibitor is the write end of a pipe, and the test keeps the read end, which
// reports end of file once every copy the application holds is closed.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Inhibitor {
        QString what;
        QString who;
        QString why;
        QString mode;
        int readEnd = -1;
    };

    ~FakeLogind() override
    {
        for (const Inhibitor& inhibitor : inhibitors)
            ::close(inhibitor.readEnd);
    }

    bool isClosed(size_t index) const
    {
        pollfd watched{inhibitors.at(index).readEnd, POLLIN, 0};
        return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP);
    }

    std::vector<Inhibitor> inhibitors;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        QDBusUnixFileDescriptor handed(ends[1]); // a copy of its own
        ::close(ends[1]);
        inhibitors.push_back({what, who, why, mode, ends[0]});
        return handed;
    }
};

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

QDBusMessage prepareForSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kManager, QStringLiteral("PrepareForSleep"));
    signal << start;
    return signal;
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The whole-file test: both sizes in the header match the file.
bool isWholeWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return bytes.size() > 44 && qFromLittleEndian<quint32>(bytes.constData() + 4) == quint32(bytes.size() - 8)
           && qFromLittleEndian<quint32>(bytes.constData() + 40) == quint32(bytes.size() - 44);
}

// The model on its own logind layer, over a private bus that stands for the
// system bus, with logind's name owned by the test.
class AppModelSleepTest : public RecordingFixture {
protected:
    static void SetUpTestSuite()
    {
        s_bus = new PrivateBus;
        // Read once per process by QDBusConnection::systemBus().
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", s_bus->address.toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }

    void SetUp() override
    {
        RecordingFixture::SetUp();
        ASSERT_FALSE(s_bus->address.isEmpty()) << "dbus-daemon did not start";
        // A connection name of each test's own: a name is reused only once
        // the bus has let the old connection go.
        m_name = QStringLiteral("logind-%1").arg(++s_connections);
        m_serving = std::make_unique<QDBusConnection>(s_bus->connect(m_name));
        ASSERT_TRUE(m_serving->isConnected());
        ASSERT_TRUE(m_serving->connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);
        ASSERT_TRUE(m_serving->registerObject(kPath, &logind, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_serving->registerService(QStringLiteral("org.freedesktop.login1")));
    }

    void TearDown() override
    {
        if (m_model)
            waitUntil([&] { return !m_model->isProcessing() && m_model->processingQueue().empty(); }, 10000);
        m_model.reset();
        m_serving->unregisterService(QStringLiteral("org.freedesktop.login1"));
        m_serving->unregisterObject(kPath);
        m_serving.reset();
        QDBusConnection::disconnectFromBus(m_name);
        RecordingFixture::TearDown();
    }

    // The model as the application builds it: its sleep layer is logind's.
    // The fixture keeps it, and lets the processing of what the test queued
    // end before it goes.
    TestableAppModel* makeModel()
    {
        auto env = environment();
        env.sleep = nullptr;
        // The queued meetings fail their transcription at once: no model.
        env.transcriptionParts.isDownloaded = [](WhisperModel) { return true; };
        env.transcriptionParts.load = [](WhisperModel) -> QCoro::Task<std::shared_ptr<ChannelTranscriber>> {
            throw TranscriptionFailure(QStringLiteral("sin modelo"), QStringLiteral("noModel"));
            co_return nullptr;
        };
        m_model = std::make_unique<TestableAppModel>(std::move(env));
        return m_model.get();
    }

    void send(bool start) { ASSERT_TRUE(m_serving->send(prepareForSleep(start))); }

    QString wavPath(AppModel& model, const QString& id, const char* name) const
    {
        return model.store().meetingsFolder() + u'/' + id + u'/' + QString::fromLatin1(name);
    }

    void setCall(bool present)
    {
        std::lock_guard lock(audio.mutex);
        audio.clients = present ? std::vector<RecordingClient>{zoomCall()} : std::vector<RecordingClient>{};
    }

    static PrivateBus* s_bus;
    static int s_connections;
    FakeLogind logind;
    QString m_name;
    std::unique_ptr<TestableAppModel> m_model;
    std::unique_ptr<QDBusConnection> m_serving;
};

PrivateBus* AppModelSleepTest::s_bus = nullptr;
int AppModelSleepTest::s_connections = 0;

TEST_F(AppModelSleepTest, SleepStopsAManualRecordingAndLetsSleepGoOnOnlyOnceTheMeetingIsSaved)
{
    auto model = makeModel();
    // Idle, nothing holds sleep back.
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(100)));
    EXPECT_TRUE(logind.inhibitors.empty());

    const auto id = QCoro::waitFor(model->startRecording(QStringLiteral("Grabación manual"), false));
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(waitUntil([&] { return logind.inhibitors.size() == 1; }));
    EXPECT_EQ(logind.inhibitors[0].what, QStringLiteral("sleep"));
    EXPECT_EQ(logind.inhibitors[0].who, QStringLiteral("Kavu"));
    EXPECT_EQ(logind.inhibitors[0].mode, QStringLiteral("delay"));
    EXPECT_FALSE(logind.inhibitors[0].why.isEmpty());
    const auto& layer = dynamic_cast<const LogindSleepWatcher&>(model->sleepWatcher());
    ASSERT_TRUE(waitUntil([&] { return layer.holdsInhibitor(); }));
    EXPECT_FALSE(logind.isClosed(0));
    FakeAudioServer::feed(*captureOf(QStringLiteral("laptop")), sine(16000, 1, 16000, 440, 0.5f));
    FakeAudioServer::feed(*captureOf(QStringLiteral("speakers.monitor")), sine(16000, 1, 16000, 440, 0.5f));
    clock.advance(120);

    // At the save that makes it "transcribing": both files already whole, the
    // inhibitor still held.
    struct AtSave {
        bool seen = false;
        bool filesWhole = false;
        bool inhibitorClosed = true;
    } atSave;
    // Disconnected before the body ends: the model outlives this scope's locals.
    const QMetaObject::Connection watch = QObject::connect(&model->store(), &MeetingStore::meetingsChanged, &model->store(), [&] {
        const auto meeting = model->store().meeting(*id);
        if (atSave.seen || !meeting || meeting->status != MeetingStatus::transcribing)
            return;
        atSave.seen = true;
        atSave.filesWhole = isWholeWav(wavPath(*model, *id, "mic.wav")) && isWholeWav(wavPath(*model, *id, "system.wav"));
        atSave.inhibitorClosed = logind.isClosed(0);
    });

    send(true);
    ASSERT_TRUE(waitUntil([&] { return !model->recordingID().has_value(); }));
    EXPECT_TRUE(atSave.seen);
    EXPECT_TRUE(atSave.filesWhole);
    EXPECT_FALSE(atSave.inhibitorClosed);
    QObject::disconnect(watch);
    EXPECT_TRUE(waitUntil([&] { return logind.isClosed(0); }));
    EXPECT_FALSE(layer.holdsInhibitor());

    // Like the user's stop: saved, timed, counted and queued.
    // The stop saved it "transcribing" (seen above); the queue may already
    // have failed it for want of a model.
    const auto meeting = model->store().meeting(*id);
    ASSERT_TRUE(meeting);
    EXPECT_NE(meeting->status, MeetingStatus::recording);
    EXPECT_EQ(meeting->endedAt, clock.now());
    std::vector<RecordingTelemetry::Event> recorded;
    std::ranges::copy_if(telemetry.events, std::back_inserter(recorded),
                         [](const auto& event) { return event.name == u"meeting_recorded"; });
    ASSERT_EQ(recorded.size(), 1u);
    const std::map<QString, QString> properties{{QStringLiteral("minutes"), QStringLiteral("2")},
                                                {QStringLiteral("automatic"), QStringLiteral("false")},
                                                {QStringLiteral("app"), QStringLiteral("Grabación manual")}};
    EXPECT_EQ(recorded[0].properties, properties);
    const bool queued = !model->processingQueue().empty() && model->processingQueue().front().id == *id;
    const bool handled = model->store().meeting(*id) && model->store().meeting(*id)->status == MeetingStatus::failed;
    EXPECT_TRUE(queued || model->processingID() == *id || handled);

    // Nothing resumes a manual recording; idle again, nothing is asked.
    send(false);
    ASSERT_TRUE(waitUntil([&] { return model->nextWakeTask().has_value(); }));
    model->checkWake(clock.now().addSecs(5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->recordingID().has_value());
    EXPECT_EQ(logind.inhibitors.size(), 1u);
}

TEST_F(AppModelSleepTest, WakeStartsANewMeetingFiveSecondsLaterOnlyWhileTheCallRuns)
{
    settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
    settings->setBool(QStringLiteral("autoRecord"), true);
    auto model = makeModel();

    // No call after wake: the task runs and starts nothing.
    send(false);
    ASSERT_TRUE(waitUntil([&] { return model->nextWakeTask().has_value(); }));
    const QDateTime woke = clock.now();
    EXPECT_EQ(model->nextWakeTask(), std::optional<QDateTime>(woke.addSecs(5)));
    model->checkWake(woke.addSecs(5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->nextWakeTask().has_value());
    EXPECT_FALSE(model->recordingID().has_value());
    EXPECT_TRUE(model->store().meetings().empty());

    // An automatic recording of a call, slept through while the call goes on.
    setCall(true);
    for (int i = 0; i < 2; ++i)
        model->detector().poll();
    QCoreApplication::processEvents();
    ASSERT_TRUE(model->recordingID().has_value());
    const QString before = *model->recordingID();
    ASSERT_TRUE(waitUntil([&] { return logind.inhibitors.size() == 1; }));
    clock.advance(60);
    send(true);
    ASSERT_TRUE(waitUntil([&] { return !model->recordingID().has_value(); }));
    // Stopped and handed on; the queue may already have failed it for want of a model.
    ASSERT_TRUE(model->store().meeting(before));
    EXPECT_NE(model->store().meeting(before)->status, MeetingStatus::recording);
    EXPECT_TRUE(model->store().meeting(before)->endedAt.has_value());
    EXPECT_TRUE(waitUntil([&] { return logind.isClosed(0); }));

    clock.advance(3600); // asleep for an hour
    send(false);
    ASSERT_TRUE(waitUntil([&] { return model->nextWakeTask().has_value(); }));
    const QDateTime wokeAgain = clock.now();
    model->checkWake(wokeAgain.addMSecs(4999));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->recordingID().has_value());
    model->checkWake(wokeAgain.addSecs(5));
    QCoreApplication::processEvents();
    ASSERT_TRUE(model->recordingID().has_value());
    EXPECT_NE(*model->recordingID(), before);
    EXPECT_TRUE(model->startedAutomatically());
    EXPECT_EQ(model->store().meetings().size(), 2u);
    // The new recording holds sleep back again.
    ASSERT_TRUE(waitUntil([&] { return logind.inhibitors.size() == 2; }));
    EXPECT_FALSE(logind.isClosed(1));
    model->stopRecording();
    EXPECT_TRUE(waitUntil([&] { return logind.isClosed(1); }));
}

TEST_F(AppModelSleepTest, OnlyLogindsOwnSignalIsHeard)
{
    auto model = makeModel();
    ASSERT_TRUE(QCoro::waitFor(model->startRecording(QStringLiteral("Grabación manual"), false)));
    ASSERT_TRUE(waitUntil([&] { return logind.inhibitors.size() == 1; }));
    // Another client of the bus sends the same signal from the same path.
    const QString impostor = m_name + QStringLiteral("-impostor");
    {
        QDBusConnection other = s_bus->connect(impostor);
        ASSERT_TRUE(other.isConnected());
        ASSERT_TRUE(other.send(prepareForSleep(true)));
    }
    QDBusConnection::disconnectFromBus(impostor);
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(model->recordingID().has_value());
    // logind's own is.
    send(true);
    EXPECT_TRUE(waitUntil([&] { return !model->recordingID().has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return logind.isClosed(0); }));
}

TEST_F(AppModelSleepTest, AnInhibitorThatArrivesAfterTheReleaseIsClosedAtOnce)
{
    LogindSleepWatcher layer(QDBusConnection::systemBus());
    // Released before logind's answer came back: nothing may stay held.
    layer.hold();
    layer.release();
    ASSERT_TRUE(waitUntil([&] { return logind.inhibitors.size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return logind.isClosed(0); }));
    EXPECT_FALSE(layer.holdsInhibitor());

    // Held twice while the first answer is on its way: one inhibitor.
    layer.hold();
    layer.hold();
    ASSERT_TRUE(waitUntil([&] { return layer.holdsInhibitor(); }));
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(100)));
    EXPECT_EQ(logind.inhibitors.size(), 2u);
    EXPECT_FALSE(logind.isClosed(1));
    layer.release();
    EXPECT_TRUE(waitUntil([&] { return logind.isClosed(1); }));
}

TEST(LogindSleepWatcher, WithoutABusNothingIsHeldOrHeard)
{
    LogindSleepWatcher layer(QDBusConnection(QStringLiteral("never-connected")));
    layer.hold();
    EXPECT_TRUE(layer.isHolding());
    EXPECT_FALSE(layer.holdsInhibitor());
    layer.release();
    EXPECT_FALSE(layer.isHolding());
}

} // namespace
} // namespace kavu::test

#include "AppModelSleepTest.moc"
