#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kavu {

// One running copy per user and application id: every copy lists itself
// (process id and start time from /proc) in a lock file in the runtime
// folder; a newer copy that finds an older live one hands it "activate" (and
// any kavu:// address) over the local socket and leaves.
class RunningInstance {
public:
    struct Entry {
        qint64 pid = 0;
        std::optional<quint64> startTime; // clock ticks since boot; none when unknown
    };

    enum class Outcome { noCheck, stay, yield };

    // Whether `a` started before `b`: the earlier start, then the lower
    // process id; an unknown start counts as the oldest.
    static bool startedBefore(const Entry& a, const Entry& b);

    // The start time of a live process, none when it is gone or a zombie.
    static std::optional<quint64> startTimeOf(qint64 pid);

    // The application id, from the desktop entry's name; empty in a bare
    // test binary, which skips the check.
    static QString applicationId();

    static QString lockPath(const QString& runtimeFolder, const QString& appId);
    static QString socketPath(const QString& runtimeFolder, const QString& appId);

    // Runs the check for this process. `messages` go to the older copy when
    // this one yields. `self` is this process unless a test says otherwise.
    static Outcome check(const QString& runtimeFolder, const QString& appId, const QStringList& messages,
                         std::optional<Entry> self = std::nullopt);

    // The user's runtime folder, made 0700 when it is Kavu's own fallback.
    static QString runtimeFolder();
};

} // namespace kavu
