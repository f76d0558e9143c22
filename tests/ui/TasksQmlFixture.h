#pragma once

// The to-do fixture with a QML harness: the screen, the colour scheme and the
// language a test chose are undone after it, before the model goes.
#include "QmlHarness.h"
#include "TasksFixture.h"

#include "foundation/AppLanguage.h"
#include "ui/tasks/WeekSummaryCardModel.h"

#include <QQuickItem>
#include <QTest>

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

    // Waits until the week card on the screen, if any, shows its newest
    // figures: they are made on a worker.
    bool weekCardDerived() const
    {
        QQuickItem* card = harness->find(QStringLiteral("weekSummaryCard"));
        auto* figures = card ? qobject_cast<WeekSummaryCardModel*>(card->property("viewModel").value<QObject*>()) : nullptr;
        return !figures || QTest::qWaitFor([figures] { return !figures->deriving(); }, 60000);
    }

    std::unique_ptr<QmlHarness> harness;
};

} // namespace kavu::test
