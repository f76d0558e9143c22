#pragma once

// The to-do fixture with a QML harness: the screen, the colour scheme and the
// language a test chose are undone after it, before the model goes.
#include "QmlHarness.h"
#include "TasksFixture.h"

#include "foundation/AppLanguage.h"

#include <memory>
#include <optional>

namespace kavu::test {

class TasksQmlFixture : public TasksFixture {
protected:
    void TearDown() override
    {
        harness.reset();
        QmlHarness::useColorScheme(std::nullopt);
        if (AppLanguage::current() != AppLanguage::spanish) {
            AppLanguage::setCurrent(AppLanguage::spanish);
            AppLanguage::installTranslator();
        }
        TasksFixture::TearDown();
    }

    std::unique_ptr<QmlHarness> harness;
};

} // namespace kavu::test
