// A tooltip shown while a control is hovered goes when the pointer leaves,
// when its window loses focus to another and when its window hides.
#include "QmlTestSupport.h"

#include "shell/HoverReset.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRasterWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The three ways the screens show a tooltip: the project's own beside a
// control and beside a hover handler, and the control's attached one.
const QByteArray kScreen = R"(
import QtQuick
import QtQuick.Controls
import Kavu
Item {
    width: 400
    height: 400
    Button {
        objectName: "ownTip"
        x: 20; y: 60; width: 120; height: 40
        hoverEnabled: true
        PlainToolTip { visible: parent.hovered; text: "own" }
    }
    Button {
        objectName: "attachedTip"
        x: 20; y: 160; width: 120; height: 40
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "attached"
    }
    Text {
        objectName: "handlerTip"
        x: 20; y: 260; width: 120; height: 40
        text: "handler"
        HoverHandler { id: hover }
        PlainToolTip { visible: hover.hovered; text: "handler" }
    }
}
)";

// Every tooltip under `root` that is showing.
QStringList shownTips(QQuickItem* root)
{
    QStringList out;
    for (QObject* object : root->findChildren<QObject*>()) {
        if (object->inherits("QQuickToolTip") && object->property("visible").toBool())
            out << object->property("text").toString();
        // The attached tooltip is the engine's, shared by the whole window.
        if (object->objectName() == QStringLiteral("attachedTip")) {
            auto* tip = QQmlProperty::read(object, QStringLiteral("ToolTip.toolTip"), qmlContext(object)).value<QObject*>();
            if (tip && tip->property("visible").toBool())
                out << tip->property("text").toString();
        }
    }
    return out;
}

} // namespace

TEST(HoverReset, TooltipsGoWithThePointerTheFocusAndTheWindow)
{
    kavu::HoverReset::install();
    QmlHarness qml;
    QQuickItem* root = qml.load(kScreen);
    ASSERT_TRUE(root) << qml.warnings.join('\n').toStdString();
    QQuickWindow* window = qml.window.get();

    QRasterWindow other;
    other.resize(200, 200);
    struct Ending {
        const char* name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"the pointer leaves the window", [&] { QTest::mouseMove(window, QPoint(-20, -20)); }},
        {"another window takes the focus",
         [&] {
             other.show();
             other.requestActivate();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
         }},
        {"the window hides and comes back",
         [&] {
             window->hide();
             QTest::qWait(20);
             window->show();
             EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
         }},
    };
    for (const char* name : {"ownTip", "attachedTip", "handlerTip"}) {
        QQuickItem* control = root->findChild<QQuickItem*>(QString::fromLatin1(name));
        ASSERT_TRUE(control) << name;
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(name) + ", " + ending.name);
            other.hide();
            window->requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // Two steps in: a hover starts with a move inside the window.
            const QPoint centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint();
            QTest::mouseMove(window, centre - QPoint(4, 0));
            QTest::mouseMove(window, centre);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownTips(root).size() == 1; }, 30000))
                << "no tooltip on hover";
            ending.end();
            EXPECT_TRUE(QTest::qWaitFor([&] { return shownTips(root).isEmpty(); }, 30000))
                << "still shown: " << shownTips(root).join(", ").toStdString();
            // The pointer is gone from wherever it was.
            QTest::mouseMove(window, QPoint(390, 390));
        }
    }
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}
