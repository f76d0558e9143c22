/*
 * Supplies the recording banner's texts from the model's recording state and a clock reading kept
 * in m_now. A one-second timer calls tick, which takes the clock's time and emits changed, and the
 * properties are then read again against that moment. The texts themselves are functions of a
 * given time, so the same state and time give the same elapsed or remaining count.
 */
#include "RecordingBannerViewModel.h"

#include "foundation/Clock.h"
#include "model/AppModel.h"
#include "records/Meeting.h"

#include <QCoreApplication>

#include <cmath>

namespace kavu {

namespace {

QString kavuText(const char* text)
{
    return QCoreApplication::translate("Kavu", text);
}

} // namespace

RecordingBannerViewModel::RecordingBannerViewModel(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &RecordingBannerViewModel::tick);
}

QObject* RecordingBannerViewModel::modelObject() const
{
    return m_model.data();
}

void RecordingBannerViewModel::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void RecordingBannerViewModel::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    // Otherwise the old model's signals would still redraw this banner.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &AppModel::recordingStartedAtChanged, this, &RecordingBannerViewModel::changed);
        connect(model, &AppModel::testRecordingEndsAtChanged, this, &RecordingBannerViewModel::changed);
        // The timer runs as long as a model is set, whether or not it is recording.
        m_timer.start();
    } else {
        m_timer.stop();
    }
    emit modelChanged();
    // Takes a first reading at once instead of leaving the old time for up to a second; without a
    // model it makes m_now invalid.
    tick();
}

QString RecordingBannerViewModel::heading(const QDateTime& at) const
{
    const std::optional<QDateTime> started = m_model ? m_model->recordingStartedAt() : std::nullopt;
    // With no start, the given time stands in for it and the difference is zero. A start at
    // 10:00:00 read at 10:01:05 gives 65000 ms, so 65.0 s.
    const QDateTime start = started && at.isValid() ? *started : at;
    const double elapsed = at.isValid() ? double(start.msecsTo(at)) / 1000.0 : 0;
    const QString time = Meeting::timestamp(elapsed);
    // The presence of a planned end is what marks a test recording; its value does not matter
    // here.
    const bool test = m_model && m_model->testRecordingEndsAt();
    return (test ? kavuText("Grabación de prueba · %1") : kavuText("Grabando · %1")).arg(time);
}

QString RecordingBannerViewModel::hint(const QDateTime& at) const
{
    const std::optional<QDateTime> ends = m_model ? m_model->testRecordingEndsAt() : std::nullopt;
    if (!ends)
        return {};
    const double left = at.isValid() ? double(at.msecsTo(*ends)) / 1000.0 : 0;
    // Rounded up, so 4200 ms left reads as 5 and zero appears only once the end is reached. A
    // passed end or an invalid time also gives 0.
    const qint64 seconds = left > 0 ? qint64(std::ceil(left)) : 0;
    return kavuText("Habla como en una reunión, por ejemplo: «Marta, ¿me mandas el reporte el viernes?». "
                    "Se detiene sola en %lld s.")
        .replace(QStringLiteral("%lld"), QString::number(seconds));
}

QString RecordingBannerViewModel::stopTitle()
{
    return kavuText("Detener y resumir");
}

void RecordingBannerViewModel::tick()
{
    // The model's clock is used rather than the system's, so a replaced clock drives both the
    // heading and the countdown.
    m_now = m_model ? m_model->clock().now() : QDateTime();
    emit changed();
}

void RecordingBannerViewModel::stop()
{
    if (m_model)
        m_model->stopRecording();
}

} // namespace kavu
