#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;
class QSocketNotifier;

namespace kavu {

// Whether an XEmbed tray host runs: the owner of the X selection
// _NET_SYSTEM_TRAY_S<screen> of the default screen. It watches on a
// connection of its own, so a host that goes away (killed, crashed, its
// panel closed) or comes back is heard at once.
class XEmbedTrayWatcher final : public QObject {
    Q_OBJECT
public:
    // `display` as X names it (":1"); empty: $DISPLAY.
    explicit XEmbedTrayWatcher(const QByteArray& display = {}, QObject* parent = nullptr);
    ~XEmbedTrayWatcher() override;

    // False when the server could not be reached or lacks XFixes: then
    // hasHost() stays false.
    bool isWatching() const { return m_connection != nullptr; }
    bool hasHost() const { return m_hasHost; }

signals:
    void hostChanged(bool present);

private:
    void readEvents();
    bool ownerPresent();
    void stop();

    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    std::uint32_t m_selection = 0;
    std::uint8_t m_notifyEvent = 0;
    bool m_hasHost = false;
};

} // namespace kavu
