#pragma once

// The library window's screens over a model of fakes: Spanish shown, the
// clock at the test's moment and the QML types of the shell, the library
// and the to-do list registered.
#include "model/ModelTestSupport.h"
#include "ui/QmlHarness.h"

#include "foundation/AppLanguage.h"
#include "shell/Theme.h"
#include "ui/library/LibraryQml.h"
#include "ui/tasks/TasksQml.h"

namespace kavu::test {

class LibraryQmlFixture : public ModelFixture {
protected:
    // `now` is where the clock stands when the test starts.
    void setUpAt(const QDateTime& now)
    {
        ModelFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
        clock.set(now);
        registerShellQml(harness.engine());
        registerLibraryQml();
        registerTasksQml();
    }
    void TearDown() override
    {
        model.reset();
        ModelFixture::TearDown();
    }

    QmlHarness harness;
    std::unique_ptr<TestableAppModel> model;
};

} // namespace kavu::test
