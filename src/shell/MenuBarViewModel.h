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
    QString statusKind() const;
    QString statusTitle() const;
    QString statusSymbol() const;
    // A second line under the status: why nothing can be transcribed.
    QString statusDetail() const;
    QDateTime recordingStartedAt() const;
    bool showsDownload() const;
    double downloadProgress() const;
    bool showsError() const;
    QString errorText() const;
    bool isRecording() const;
    QString recordButtonTitle() const;
    QString recordButtonSymbol() const;
    bool autoRecord() const;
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

    ShellModel& m_model;
    Actions m_actions;
};

} // namespace kavu
