#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace kavu {

class AppModel;

// The last step: the title, what is still missing with a fix for each, the
// three choices as on/off lines, and the test recording. It keeps no state;
// everything is read again from the model and the sound server.
class DoneStep : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The readiness rows in order: "systemAudio", "download", "microphone",
    // "downloadError", "summaries"; empty when nothing is missing.
    Q_PROPERTY(QStringList readiness READ readiness NOTIFY changed)
    Q_PROPERTY(QString downloadSentence READ downloadSentence NOTIFY changed)
    // The warnings of the "systemAudio" and "downloadError" rows, each with
    // its reason.
    Q_PROPERTY(QString systemAudioSentence READ systemAudioSentence NOTIFY changed)
    Q_PROPERTY(QString downloadErrorSentence READ downloadErrorSentence NOTIFY changed)
    // What the summaries lack (a key or a sign-in, with the local model not
    // on disk) and where to add it; empty when they can be written.
    Q_PROPERTY(QString summariesSentence READ summariesSentence NOTIFY changed)
    // Whether the desktop shows a tray: without one Kavu lives in its window.
    Q_PROPERTY(bool trayHost READ trayHost NOTIFY changed)
    Q_PROPERTY(QString homeSentence READ homeSentence NOTIFY changed)
    // [{title, on}] for the automatic recording, the calendar and the login item.
    Q_PROPERTY(QVariantList choiceLines READ choiceLines NOTIFY changed)
    Q_PROPERTY(bool microphone READ microphone NOTIFY changed)
    // Said when "Abrir Configuración" found no sound settings.
    Q_PROPERTY(QString soundSettingsHelp READ soundSettingsHelp NOTIFY changed)

public:
    explicit DoneStep(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);

    // Worked out once per change: whether the model is on disk and the
    // calendar can be read ask the file system.
    QString title() const { return m_title; }
    QStringList readiness() const { return m_readiness; }
    QString downloadSentence() const { return m_downloadSentence; }
    QString systemAudioSentence() const { return m_systemAudioSentence; }
    QString downloadErrorSentence() const { return m_downloadErrorSentence; }
    QString summariesSentence() const { return m_summariesMissing.value_or(QString()); }
    bool trayHost() const { return m_trayHost; }
    QString homeSentence() const;
    QVariantList choiceLines() const { return m_choiceLines; }
    // Times the step's state was derived.
    quint64 derivations() const { return m_derivations; }
    bool microphone() const { return m_microphone; }

    // Reads the microphone again and redraws.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void verify();
    Q_INVOKABLE void retryDownload();
    // "microphone" or "systemAudio": the desktop's sound settings.
    Q_INVOKABLE void openSettings(const QString& row);
    // Kavu's settings where the key or the sign-in is added.
    Q_INVOKABLE void openSummarySettings();

    // Opens the desktop's sound settings; false when none was found.
    std::function<bool()> openSoundSettings;
    // Opens a tab of Kavu's settings ("advanced", "account").
    std::function<void(const QString& tab)> openSettingsTab;
    // Whether a tray host runs; asked on each refresh.
    std::function<bool()> trayHostPresent;
    QString soundSettingsHelp() const { return m_soundSettingsHelp; }

signals:
    void modelChanged();
    void changed();

private:
    bool notReady() const;

    // Reads the keyring's cache and the disk: once per change.
    void deriveSummaries();
    void derive();

    QPointer<AppModel> m_model;
    bool m_microphone = false;
    bool m_trayHost = true;
    std::optional<QString> m_summariesMissing;
    QString m_soundSettingsHelp;
    quint64 m_derivations = 0;
    QString m_title;
    QStringList m_readiness;
    QString m_downloadSentence;
    QString m_systemAudioSentence;
    QString m_downloadErrorSentence;
    QVariantList m_choiceLines;
};

} // namespace kavu
