#pragma once

namespace kavu {

// Makes the onboarding's view models known to QML under
// `import Kavu.Onboarding`; the QML files live under qrc:/kavu/onboarding.
void registerOnboardingQml();

} // namespace kavu
