#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace kavu {

// The routing between the rest of the application and the library window:
// the one pending show request, the pending import flag and the three
// in-process requests. Qt Core only; main thread only.
class LibraryWindow final : public QObject {
    Q_OBJECT
public:
    struct ShowRequest {
        std::optional<QString> seriesKey;
        std::optional<QString> meetingID;
        bool openTask = false;
        bool operator==(const ShowRequest&) const = default;
    };

    // The process-wide router whose signals carry the three requests.
    static LibraryWindow& shared();

    static std::optional<ShowRequest> pendingShow;
    static bool pendingImport;

    // Takes the pending request once (reads and clears it).
    static std::optional<ShowRequest> takePendingShow();
    static bool takePendingImport();

    // Brings the library window forward, or asks for it to be made.
    static void open();

    // How the windows answer open(): true when an existing library window
    // came forward. Set by the application; absent means no window exists.
    static std::function<bool()> bringForward;
    // Opens Kavu's settings on a tab ("advanced"…); set by the application.
    static std::function<void(const QString& tab)> openSettings;
    static void showSettings(const QString& tab)
    {
        if (openSettings)
            openSettings(tab);
    }

    void postShowRequest() { emit showRequest(); }

    // For the library view in QML: the pending request as {seriesKey,
    // meetingID, openTask}, empty when none; taken once.
    Q_INVOKABLE QVariantMap takeShow();
    Q_INVOKABLE bool takeImport() { return takePendingImport(); }
    void postImportRequest() { emit importRequest(); }

signals:
    // "KavuOpenLibrary": make the library window (or bring it forward).
    void openRequest();
    // "KavuShowInLibrary": an existing library view takes pendingShow now.
    void showRequest();
    // "KavuImportAudio": an existing library view takes pendingImport now.
    void importRequest();

private:
    LibraryWindow() = default;
};

} // namespace kavu
