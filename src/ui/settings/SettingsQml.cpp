/*
 * Registers the C++ types and the QML files of the settings window under one module, version 1.0,
 * so a single import gives both.
 */
#include "ui/settings/SettingsQml.h"

#include "ui/settings/EmailSignIn.h"
#include "ui/settings/LegalNote.h"
#include "ui/settings/PermissionsSectionViewModel.h"
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/settings/SignInViewModel.h"

#include <QQmlEngine>

namespace kavu {

void registerSettingsQml()
{
    // The static's initializer runs on the first call only; later calls find it set and register
    // nothing.
    static const bool registered = [] {
        const char* uri = "Kavu.Settings";
        qmlRegisterType<SignInViewModel>(uri, 1, 0, "SignInViewModel");
        qmlRegisterType<EmailSignIn>(uri, 1, 0, "EmailSignIn");
        qmlRegisterType<LegalNote>(uri, 1, 0, "LegalNote");
        qmlRegisterType<SettingsHost>(uri, 1, 0, "SettingsHost");
        // QML may name these types but not create them, as their constructors need references it
        // cannot supply; the text is the error it reports.
        qmlRegisterUncreatableType<SettingsViewModel>(uri, 1, 0, "SettingsViewModel", QStringLiteral("made by SettingsHost"));
        qmlRegisterUncreatableType<PermissionsSectionViewModel>(uri, 1, 0, "PermissionsSectionViewModel",
                                                                QStringLiteral("made by SettingsHost"));
        // Each name serves as both file and type: "FormRow" loads FormRow.qml and becomes the type
        // FormRow. A new component must be listed here under its file name.
        for (const char* name : {"FormSection", "FormRow", "Caption", "FormToggle", "FormPicker", "ConfirmDialog",
                                 "SignInButtons", "AccountSection", "PermissionsSection", "OwnKeyRows", "GeneralTab",
                                 "RecordingTab", "SummariesTab", "AdvancedTab", "SettingsView", "SettingsScene"})
            qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/settings/%1.qml").arg(QLatin1StringView(name))), uri, 1, 0,
                            name);
        return true;
    }();
    (void)registered;
}

} // namespace kavu
