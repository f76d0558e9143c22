#pragma once

// A PulseAudio daemon of the test's own, in a temporary folder, with no
// hardware: a "speakers" null sink (the default output), a "micfeed" null
// sink whose monitor is remapped into the "mic" source (the default input),
// so sound played into "micfeed" reaches the microphone.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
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
        if (m_ready)
            qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toUtf8());
    }

    ~PrivateSoundServer()
    {
        qunsetenv("PULSE_SERVER");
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
    bool m_ready = false;
};

} // namespace kavu::test
