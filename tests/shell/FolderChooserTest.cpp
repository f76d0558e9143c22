// The folder chooser without a desktop portal: Qt's own dialog shows inside
// the window that asked and answers; with no window to show in, the answer
// is a cancel at once rather than none at all.
#include "QmlTestSupport.h"

#include "shell/FolderChooser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace kavu;

namespace {

// Waits first for the dialog to exist under the owner, then for it to be visible, up to 30 seconds
// each. Returns null when either wait runs out, so callers must check before using it.
QObject* openChooser(QObject& owner)
{
    QObject* chooser = nullptr;
    // The assignment is the condition: the wait ends once findChild() returns something other than
    // null.
    if (!QTest::qWaitFor([&] { return (chooser = owner.findChild<QObject*>(QStringLiteral("folderChooser"))); }, 30000))
        return nullptr;
    if (!QTest::qWaitFor([&] { return chooser->property("visible").toBool(); }, 30000))
        return nullptr;
    return chooser;
}

} // namespace

TEST(FolderChooser, ShowsInTheWindowThatAskedAndAnswers)
{
    QTemporaryDir calendars;
    ASSERT_TRUE(calendars.isValid());
    QmlHarness qml;
    qml.window->resize(720, 560);
    ASSERT_TRUE(qml.load("import QtQuick\nItem {}"));

    struct Case {
        const char* name;
        bool accept;
        std::optional<QString> answer;
    };
    const Case cases[] = {
        {"chosen", true, calendars.path()},
        {"cancelled", false, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh owner for each case, so findChild() cannot pick up the dialog of the case
        // before.
        QObject owner;
        QFuture<std::optional<QString>> answer = chooseFolder(qml.engine, qml.window.get(), &owner);
        QObject* chooser = openChooser(owner);
        ASSERT_TRUE(chooser) << c.name << ": the dialog did not show";
        // Showing the dialog must not settle the answer; only accept or reject does.
        EXPECT_FALSE(answer.isFinished()) << c.name;
        if (c.accept) {
            QDir().mkpath(QStringLiteral(KAVU_SHOTS_DIR));
            // Qt's own dialog comes as a window of its own over the one
            // that asked.
            QQuickWindow* shown = nullptr;
            // The window is found by the dialog's title among the visible ones. One that is not a
            // QQuickWindow casts to null and fails the assertion below.
            for (QWindow* w : QGuiApplication::topLevelWindows())
                if (w->title() == chooser->property("title").toString() && w->isVisible())
                    shown = qobject_cast<QQuickWindow*>(w);
            ASSERT_TRUE(shown);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            EXPECT_EQ(shown->transientParent(), qml.window.get());
            shown->grabWindow().save(QStringLiteral(KAVU_SHOTS_DIR "/folder-chooser.png"));
            // The folder is set before accepting, so that the accepted answer is the temporary
            // directory and not the dialog's starting folder.
            chooser->setProperty("selectedFolder", QUrl::fromLocalFile(calendars.path()));
            QMetaObject::invokeMethod(chooser, "accept");
        } else {
            QMetaObject::invokeMethod(chooser, "reject");
        }
        // Waiting here keeps events running; result() on an unfinished future would block this
        // thread instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 30000)) << c.name;
        EXPECT_EQ(answer.result(), c.answer) << c.name;
    }
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

TEST(FolderChooser, WithoutAWindowItCancelsAtOnce)
{
    QmlHarness qml;
    QObject owner;
    QFuture<std::optional<QString>> answer = chooseFolder(qml.engine, nullptr, &owner);
    // Checked with no event loop turn in between: the future must already be finished when
    // chooseFolder() returns.
    ASSERT_TRUE(answer.isFinished());
    EXPECT_EQ(answer.result(), std::nullopt);
}
