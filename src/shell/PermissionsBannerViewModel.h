#pragma once

#include <QObject>
#include <QVariantList>

#include <functional>

namespace kavu {

class Settings;
class ShellModel;
enum class Access;

// The banner of missing permissions: microphone, system audio and (in full
// mode) calendar, each a row with its buttons. Compact in the tray window,
// full at the top of the library's detail column.
class PermissionsBannerViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool compact READ compact CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    // Each row: {kind, symbol, title, important, detail, buttons: [{id, label, prominent, enabled}]}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    struct Actions {
        // Opens the desktop's sound settings (microphone and system audio);
        // false when none was found.
        std::function<bool()> openSoundSettings;
        // Opens Kavu's settings at the calendar-folder row.
        std::function<void()> openCalendarSettings;
    };

    PermissionsBannerViewModel(ShellModel& model, Settings& settings, bool compact, Actions actions,
                               QObject* parent = nullptr);

    bool compact() const { return m_compact; }
    bool isEmpty() const;
    QVariantList rows() const;

    bool microphoneMissing() const;
    bool systemAudioMissing() const;
    bool calendarMissing() const;
    bool checking() const { return m_checking; }

    // A button of a row, by its id.
    Q_INVOKABLE void press(const QString& id);
    // Reads the microphone's status again: on activation, and when the sound
    // server's inputs change.
    Q_INVOKABLE void refreshMicrophone();

signals:
    void changed();

private:
    ShellModel& m_model;
    Settings& m_settings;
    bool m_compact;
    Actions m_actions;
    Access m_microphone;
    bool m_checking = false;
    // The sound settings were asked for and none was found.
    bool m_noSoundSettings = false;
};

} // namespace kavu
