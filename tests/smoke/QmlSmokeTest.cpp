// Qt Quick loads and shows a QML window on the offscreen platform.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// The engine owns the root object, so the pointer is valid only while the engine lives.
struct LoadResult {
    QList<QQmlError> warnings;
    QObject* root = nullptr;
};

LoadResult loadInto(QQmlApplicationEngine& engine, const QUrl& url)
{
    LoadResult result;
    // Connected before loading, because the warnings are emitted while load() runs.
    QObject::connect(&engine, &QQmlEngine::warnings, &engine,
                     [&result](const QList<QQmlError>& w) { result.warnings += w; });
    engine.load(url);
    if (!engine.rootObjects().isEmpty())
        result.root = engine.rootObjects().first();
    return result;
}

TEST(QmlSmokeTest, WindowLoadsWithoutErrorsAndBindingsEvaluate)
{
    QQmlApplicationEngine engine;
    const LoadResult loaded = loadInto(engine, QUrl(QStringLiteral("qrc:/smoke/SmokeWindow.qml")));
    for (const QQmlError& e : loaded.warnings)
        ADD_FAILURE() << e.toString().toStdString();
    ASSERT_NE(loaded.root, nullptr);

    auto* window = qobject_cast<QQuickWindow*>(loaded.root);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Kavu"));
    EXPECT_EQ(loaded.root->property("greeting").toString(), QStringLiteral("Hola!"));

    auto* label = loaded.root->findChild<QQuickItem*>(QStringLiteral("label"));
    ASSERT_NE(label, nullptr);
    // Changing the label must re-evaluate the binding behind greeting, which then reads "Adiós!"
    // without being set itself.
    label->setProperty("text", QStringLiteral("Adiós"));
    EXPECT_EQ(loaded.root->property("greeting").toString(), QStringLiteral("Adiós!"));

    // The scene graph renders on this platform: a frame gets swapped.
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    // A frame may already have been swapped while waiting for exposure. The spy's wait() only sees
    // a further signal, so the count is checked first.
    EXPECT_TRUE(swapped.count() > 0 || swapped.wait(30000));
}

TEST(QmlSmokeTest, BrokenQmlReportsErrorsAndNoRoot)
{
    QQmlApplicationEngine engine;
    QStringList errors;
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [&errors](const QList<QQmlError>& w) {
        for (const QQmlError& e : w)
            errors << e.toString();
    });
    // Assigning a property that Item does not have makes creation of the component fail, so the
    // engine reports the error through warnings and keeps no root object.
    engine.loadData("import QtQuick\nItem { undefinedProperty: 1 }\n");
    EXPECT_TRUE(engine.rootObjects().isEmpty());
    EXPECT_FALSE(errors.isEmpty());
}

} // namespace
