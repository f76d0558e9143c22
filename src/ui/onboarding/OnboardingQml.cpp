/*
 * Registers the onboarding's flow and its step models as QML types that can be created under one
 * import; it has to run before the first QML file with that import is loaded.
 */
#include "ui/onboarding/OnboardingQml.h"

#include "ui/onboarding/AboutStep.h"
#include "ui/onboarding/ClaudeStep.h"
#include "ui/onboarding/DoneStep.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/PermissionsStep.h"
#include "ui/onboarding/WelcomeStep.h"

#include "ui/library/LibraryQml.h"

#include <QQmlEngine>

namespace kavu {

void registerOnboardingQml()
{
    // The static's initializer runs on the first call alone, so later calls do nothing and no type
    // is registered twice.
    static const bool registered = [] {
        // The role chips wrap with the library's FlowRow.
        registerLibraryQml();
        const char* uri = "Kavu.Onboarding";
        qmlRegisterType<OnboardingView>(uri, 1, 0, "OnboardingFlow");
        qmlRegisterType<WelcomeStep>(uri, 1, 0, "WelcomeStepModel");
        qmlRegisterType<AboutStep>(uri, 1, 0, "AboutStepModel");
        qmlRegisterType<PermissionsStep>(uri, 1, 0, "PermissionsStepModel");
        qmlRegisterType<ClaudeStep>(uri, 1, 0, "ClaudeStepModel");
        qmlRegisterType<DoneStep>(uri, 1, 0, "DoneStepModel");
        return true;
    }();
    (void)registered;
}

} // namespace kavu
