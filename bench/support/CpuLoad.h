#pragma once

// Other programs keeping cores busy, as a call application does during a
// call: `stress-ng --cpu N` where the root has it, else N busy shell loops.
// They end when this goes.
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <memory>
#include <vector>

namespace kavu::bench {

class CpuLoad {
public:
    explicit CpuLoad(int count)
    {
        const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
        if (!stress.isEmpty()) {
            m_what = QStringLiteral("stress-ng --cpu %1").arg(count);
            start(stress, {QStringLiteral("--cpu"), QString::number(count), QStringLiteral("--quiet")});
            return;
        }
        m_what = QStringLiteral("%1 busy shell loops (no stress-ng in the root)").arg(count);
        for (int i = 0; i < count; ++i)
            start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    }
    ~CpuLoad()
    {
        // stress-ng ends its workers on SIGTERM; a shell loop needs no more.
        for (const auto& process : m_processes) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    bool started() const { return m_started; }
    const QString& what() const { return m_what; }

private:
    void start(const QString& program, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        m_started = process->waitForStarted(5000) && (m_processes.empty() || m_started);
        m_processes.push_back(std::move(process));
    }

    QString m_what;
    bool m_started = false;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace kavu::bench
