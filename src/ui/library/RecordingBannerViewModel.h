#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

namespace kavu {

class AppModel;

// The red banner of the meeting being recorded: a heading counting the
// elapsed time once a second, the test recording's hint with its countdown,
// and the stop button. The moment drawn is the model's clock at the last
// tick, so tests step the clock and call tick().
class RecordingBannerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString stopTitle READ stopTitle CONSTANT)

public:
    explicit RecordingBannerViewModel(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);

    // "Grabando · 01:05", or "Grabación de prueba · …" while a test
    // recording runs; no start reads as no time elapsed.
    QString heading(const QDateTime& at) const;
    // The test recording's hint with the seconds left, rounded up and never
    // below zero; empty for a normal recording.
    QString hint(const QDateTime& at) const;
    QString heading() const { return heading(m_now); }
    QString hint() const { return hint(m_now); }
    static QString stopTitle();
    QDateTime now() const { return m_now; }

    // The once-a-second redraw: takes the clock's time.
    void tick();
    // "Detener y resumir".
    Q_INVOKABLE void stop();

signals:
    void modelChanged();
    void changed();

private:
    QPointer<AppModel> m_model;
    QDateTime m_now;
    QTimer m_timer;
};

} // namespace kavu
