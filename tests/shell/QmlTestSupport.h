#pragma once

#include <QImage>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

// Loads QML into a software-rendered window under the offscreen platform and
// collects every warning, so a test can fail on any.
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    // Loads `qml` (a component's source text) as the window's content.
    QQuickItem* load(const QByteArray& qml);
    QImage grab();
    // Saves a grab for inspection in the build folder's shots/.
    void save(const QString& name);

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QStringList warnings;
};

// The colour at the centre of the first item named `objectName`.
QColor pixelAt(const QImage& image, QPointF point);
