#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace kavu {

// Shows a file or folder selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus). When no file
// manager answers, the folder holding it is opened instead, which is the
// closest a desktop without that service can show.
class FolderReveal {
public:
    FolderReveal() = delete;

    enum class Outcome { fileManager, openedFolder, failed };

    static constexpr int timeoutMs = 5000;

    // Asynchronous; `done`, when given, hears how it went on the main thread.
    static void reveal(const QString& path, std::function<void(Outcome)> done = {});
    static void reveal(const QString& path, const QDBusConnection& bus, std::function<void(Outcome)> done = {});
};

} // namespace kavu
