#pragma once

#include <QImage>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace kavu::test {

// Loads one QML file of the screens into a window of its own, keeping every
// QML warning so a test can fail on it, and grabs what the window shows.
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    // Creates the root item from `url` with `properties`, in a window of the
    // given width that follows the item's height. False when loading failed.
    bool load(const QString& url, const QVariantMap& properties, int width = 520);
    // The same in a window of a fixed size that the item fills.
    bool loadFixed(const QString& url, const QVariantMap& properties, QSize size);
    QQmlEngine& engine() const { return *m_engine; }

    QQuickItem* root() const { return m_root; }
    QQuickWindow* window() const { return m_window.get(); }
    // The warnings of the engine and of QML's own message categories.
    const QStringList& warnings() const { return m_warnings; }

    // Light or dark for the next screens. The offscreen platform ignores a
    // requested colour scheme, so the application palette carries it too.
    // `std::nullopt` goes back to the platform's own.
    static void useColorScheme(std::optional<bool> dark);

    // Lets bindings and layouts settle.
    void settle();
    // Writes the window's image under the screenshots folder; returns it.
    QImage grab(const QString& name);
    // The first item below the root with this object name, or null.
    QQuickItem* find(const QString& objectName, QQuickItem* under = nullptr) const;
    // A left click in the middle of `item`, through the window's event path.
    void click(QQuickItem* item);

private:
    std::unique_ptr<QQmlAbstractUrlInterceptor> m_interceptor;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_root = nullptr;
    QStringList m_warnings;
    QStringList* m_outerSink = nullptr;
};

} // namespace kavu::test
