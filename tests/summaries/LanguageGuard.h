#pragma once

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"

namespace kavu::test {

// Sets the interface language for one test and puts the default back.
struct LanguageGuard {
    explicit LanguageGuard(AppLanguage::Value value) { AppLanguage::setCurrent(value); }
    ~LanguageGuard()
    {
        Settings::shared().remove(QStringLiteral("appLanguage"));
        AppLanguage::installTranslator();
    }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;
};

} // namespace kavu::test
