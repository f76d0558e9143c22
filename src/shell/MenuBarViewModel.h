#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace kavu {

class ShellModel;

// The tray window's state and actions: the status line, the download row,
// the error notice, the record or stop button, automatic recording, and the
// footer's library, settings and quit.
class MenuBarViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY changed)
    Q_PROPERTY(QDateTime recordingStartedAt READ recordingStartedAt NOTIFY changed)
    Q_PROPERTY(bool showsDownload READ showsDownload NOTIFY changed)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY changed)
    Q_PROPERTY(bool showsError READ showsError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(QString recordButtonTitle READ recordButtonTitle NOTIFY changed)
    Q_PROPERTY(QString recordButtonSymbol READ recordButtonSymbol NOTIFY changed)
    Q_PROPERTY(bool autoRecord READ autoRecord WRITE setAutoRecord NOTIFY changed)
public:
    struct Actions {
        std::function<void()> openLibrary;
        std::function<void()> openSettings;
        std::function<void()> terminate; // after allowsQuit is set
    };

    MenuBarViewModel(ShellModel& model, Actions actions, QObject* parent = nullptr);

    // "recording", "detected", "processing" (a meeting in work), "noModel"
    // (the transcription model could not be fetched) or "waiting".
    // All of it is worked out once per change of the model: the line asks the
    // meetings what is in work and the disk whether summaries can be made.
    QString statusKind() const { return m_statusKind; }
    QString statusTitle() const { return m_statusTitle; }
    QString statusSymbol() const { return m_statusSymbol; }
    // A second line under the status: why nothing can be transcribed.
    QString statusDetail() const { return m_statusDetail; }
    QDateTime recordingStartedAt() const { return m_recordingStartedAt; }
    bool showsDownload() const { return m_downloadProgress.has_value(); }
    double downloadProgress() const { return m_downloadProgress.value_or(0); }
    bool showsError() const { return m_error.has_value(); }
    QString errorText() const { return m_error.value_or(QString()); }
    bool isRecording() const { return m_isRecording; }
    QString recordButtonTitle() const;
    QString recordButtonSymbol() const;
    bool autoRecord() const { return m_autoRecord; }
    // Times the window's state was derived.
    quint64 derivations() const { return m_derivations; }
    void setAutoRecord(bool on);

    // Hours, minutes and seconds since `from`, counted up.
    Q_INVOKABLE static QString elapsedText(const QDateTime& from, const QDateTime& now);

    Q_INVOKABLE void closeError();
    Q_INVOKABLE void recordOrStop();
    Q_INVOKABLE void openLibrary();
    Q_INVOKABLE void openSettings();
    // Quits at once when idle; asks first while recording or summarising.
    Q_INVOKABLE void quit();
    // The quit alert's answer: true for "Salir de todos modos".
    Q_INVOKABLE void answerQuitAlert(bool quitAnyway);

    bool isBusy() const;

signals:
    void changed();
    // Show the alert "Kavu está grabando o preparando un resumen".
    void quitAlertRequested();

private:
    void terminate();
    void derive();

    ShellModel& m_model;
    Actions m_actions;
    quint64 m_derivations = 0;
    QString m_statusKind;
    QString m_statusTitle;
    QString m_statusSymbol;
    QString m_statusDetail;
    QDateTime m_recordingStartedAt;
    std::optional<double> m_downloadProgress;
    std::optional<QString> m_error;
    bool m_isRecording = false;
    bool m_autoRecord = false;
};

} // namespace kavu
