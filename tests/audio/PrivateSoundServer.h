#pragma once

// A PulseAudio daemon of the test's own, in a temporary folder, with no
// hardware: a "speakers" null sink (the default output), a "micfeed" null
// sink whose monitor is remapped into the "mic" source (the default input),
// so sound played into "micfeed" reaches the microphone.
//
// A null sink that nothing plays into renders ahead in blocks of its longest
// latency (2 s), and a stream that starts recording its monitor then hears
// nothing until the next block: the first two seconds of every recording
// were lost. A sound card clocks in short periods whatever plays, so a
// player of digital silence at a low latency keeps each sink doing the same.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>
#include <vector>
#include <sys/types.h>

namespace kavu::test {

class PrivateSoundServer {
public:
    PrivateSoundServer()
    {
        m_socket = m_dir.filePath(QStringLiteral("native"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("runtime")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("state")));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
        m_environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_socket);
        m_daemon.setProcessEnvironment(m_environment);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit"),
                        QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                        QStringLiteral("--log-level=error"),
                        QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(m_socket),
                        QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speakers"),
                        QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=micfeed"),
                        QStringLiteral("-L"),
                        QStringLiteral("module-remap-source source_name=mic master=micfeed.monitor")});
        if (!m_daemon.waitForStarted(10000))
            return;
        for (int i = 0; i < 100 && !m_ready; ++i) {
            QThread::msleep(50);
            m_ready = QFile::exists(m_socket) && pactl({QStringLiteral("info")});
        }
        m_ready = m_ready && pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")})
                  && pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")});
        for (const QString& sink : {QStringLiteral("speakers"), QStringLiteral("micfeed")}) {
            if (!m_ready)
                break;
            auto keeper = client(QStringLiteral("pacat"),
                                 {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                  QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                                  QStringLiteral("--latency-msec=50"), QStringLiteral("--device=") + sink,
                                  QStringLiteral("--client-name=clock-") + sink, QStringLiteral("/dev/zero")});
            m_ready = keeper->state() == QProcess::Running;
            m_keepers.push_back(std::move(keeper));
        }
        // The sinks had rendered a long block ahead before the players came:
        // ready once both run in short periods.
        for (int i = 0; i < 200 && m_ready && !(playing(2) && sinksKeepUp()); ++i)
            QThread::msleep(25);
        m_ready = m_ready && playing(2) && sinksKeepUp();
        if (m_ready)
            qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toUtf8());
    }

    ~PrivateSoundServer()
    {
        qunsetenv("PULSE_SERVER");
        for (auto& keeper : m_keepers) {
            keeper->kill();
            keeper->waitForFinished(2000);
        }
        if (m_daemon.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_daemon.processId()), SIGTERM);
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(2000);
            }
        }
    }

    bool ready() const { return m_ready; }
    const QProcessEnvironment& environment() const { return m_environment; }
    QString folder() const { return m_dir.path(); }

    bool pactl(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("pactl"), arguments);
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // How many playback streams the server holds is at least `count`.
    bool playing(int count) const { return streams() >= count; }

    // The playback streams the server holds; -1 when it does not answer.
    int streams() const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        if (!process.waitForFinished(5000) || process.exitCode() != 0)
            return -1;
        return int(process.readAllStandardOutput().count('\n'));
    }

    // A player of mono 16 kHz float samples written to its input, already
    // connected to `sink` when returned: the sound starts when written, not
    // after a process has started and reached the server, which on a busy
    // machine takes long and differs from one player to the next. Closing
    // its input plays out what is left and ends it. Null if it never connects.
    std::unique_ptr<QProcess> player(const QString& sink) const
    {
        const int before = streams();
        auto process = client(QStringLiteral("pacat"),
                              {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                               QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                               QStringLiteral("--latency-msec=50"), QStringLiteral("--device=") + sink,
                               QStringLiteral("--client-name=player-") + sink});
        for (int i = 0; i < 1200 && before >= 0 && process->state() == QProcess::Running; ++i) {
            if (streams() > before)
                return process;
            QThread::msleep(25);
        }
        return nullptr;
    }

    // Every sink's rendered-ahead audio is under 50 ms.
    bool sinksKeepUp() const
    {
        QProcess process;
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // untranslated labels
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")});
        if (!process.waitForFinished(5000) || process.exitCode() != 0)
            return false;
        static const QRegularExpression latency(QStringLiteral("^\\s*Latency: (\\d+) usec"), QRegularExpression::MultilineOption);
        int sinks = 0;
        for (const auto& match : latency.globalMatch(QString::fromUtf8(process.readAllStandardOutput()))) {
            if (match.captured(1).toLongLong() >= 50000)
                return false;
            ++sinks;
        }
        return sinks == 2;
    }

    // Starts a client (paplay, parecord) talking to this server.
    std::unique_ptr<QProcess> client(const QString& program, const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment);
        process->start(program, arguments);
        process->waitForStarted(5000);
        return process;
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcessEnvironment m_environment;
    QProcess m_daemon;
    std::vector<std::unique_ptr<QProcess>> m_keepers;
    bool m_ready = false;
};

} // namespace kavu::test
