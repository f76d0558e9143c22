/*
 * Turns QML source text into the content of a visible 400 by 400 white window whose pixels a test
 * can read back. Compile errors and engine warnings end up in one list, and a failed load gives
 * null. Loading comes before grabbing, since it is what shows the window.
 */
#include "QmlTestSupport.h"

#include "shell/Theme.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

QmlHarness::QmlHarness()
{
    // Must come before the first window is built, because Qt Quick fixes its graphics API by then.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    kavu::registerShellQml(engine);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError>& list) {
        for (const QQmlError& error : list)
            warnings << error.toString();
    });
    window = std::make_unique<QQuickWindow>();
    window->resize(400, 400);
    window->setColor(Qt::white);
}

QmlHarness::~QmlHarness() = default;

QQuickItem* QmlHarness::load(const QByteArray& qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Main.qml")));
    if (component.isError()) {
        for (const QQmlError& error : component.errors())
            warnings << error.toString();
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item)
        return nullptr;
    item->setParentItem(window->contentItem());
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    return item;
}

QImage QmlHarness::grab()
{
    QTest::qWait(20);
    return window->grabWindow();
}

void QmlHarness::save(const QString& name)
{
    const QString folder = QStringLiteral(KAVU_SHOTS_DIR);
    QDir().mkpath(folder);
    grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QColor pixelAt(const QImage& image, QPointF point)
{
    // Points are in window units: at a ratio of 2, point (10, 15) reads pixel (20, 30).
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}
