#pragma once

#include <QObject>

class QSocketNotifier;

namespace kavu {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the event loop: the
// handler only writes a byte to a socket pair.
class SignalPipe final : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(QObject* parent = nullptr);
    ~SignalPipe() override;

signals:
    void terminationRequested(int signal);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kavu
