/*
 * Hosts a single QML item in a real window drawn by the software renderer, so tests can look for
 * items, click them and save pictures. The constructor prepares the engine and diverts Qt's
 * message handler, `load` or `loadFixed` creates the item and its window, and the other calls work
 * on that pair. Warnings reach one list by two ways, the engine's signal and the message handler,
 * so a fault may be listed twice and tests should check for an empty list, not a count. The sink
 * and the replaced handler are shared by the whole process, so harnesses that overlap must be
 * destroyed in reverse order of creation.
 */
#include "QmlHarness.h"

#include "shell/Theme.h"
#include "ui/panels/PanelViewTypes.h"
#include "ui/settings/SettingsQml.h"

#include <QDir>
#include <QFile>
#include <QQmlAbstractUrlInterceptor>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QStyleHints>
#include <QTest>

namespace kavu::test {

namespace {

// The list of the newest living harness, or null when there is none and messages are only passed
// on.
QStringList* s_sink = nullptr;
QtMessageHandler s_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // QML reports binding errors and type errors as warnings in the "qml"
    // and "js" categories, or with a qrc/file location.
    const QString category = QString::fromUtf8(context.category ? context.category : "");
    if (s_sink && type >= QtWarningMsg
        && (category.startsWith(u"qml") || category.startsWith(u"js") || message.contains(u"qrc:/")))
        s_sink->append(message);
    // Every message goes on to the earlier handler, collected or not, so test output loses
    // nothing. The pointer is still null for a message that arrives between installing `collect`
    // and storing what it replaced.
    if (s_previous)
        s_previous(type, context, message);
}

// For looking at screens: with KAVU_QML_SOURCE naming a source tree, the
// screens' QML files are read from that tree instead of the built
// resources, so two versions can be grabbed side by side without a
// rebuild. Unset, nothing changes.
class SourceTreeQml final : public QQmlAbstractUrlInterceptor {
public:
    explicit SourceTreeQml(QString root)
        : m_root(std::move(root))
    {
    }

    // Maps a resource path to the source tree by its folder: qrc:/kavu/library/RecordingBanner.qml
    // becomes src/ui/library/RecordingBanner.qml below the root. Whatever has no counterpart there
    // keeps its own address.
    QUrl intercept(const QUrl& url, DataType) override
    {
        if (url.scheme() != u"qrc")
            return url;
        static const std::pair<QLatin1StringView, QLatin1StringView> folders[] = {
            {QLatin1StringView("/kavu/library/"), QLatin1StringView("src/ui/library/")},
            {QLatin1StringView("/kavu/panels/"), QLatin1StringView("src/ui/panels/")},
            {QLatin1StringView("/kavu/settings/"), QLatin1StringView("src/ui/settings/")},
            {QLatin1StringView("/kavu/tasks/"), QLatin1StringView("src/ui/tasks/")},
            {QLatin1StringView("/kavu/onboarding/"), QLatin1StringView("src/ui/onboarding/")},
            {QLatin1StringView("/kavu/qml/"), QLatin1StringView("src/shell/qml/")},
        };
        const QString path = url.path();
        for (const auto& [prefix, folder] : folders) {
            if (!path.startsWith(prefix))
                continue;
            const QString file = m_root + u'/' + folder + path.mid(prefix.size());
            // A file the tree lacks falls back to the built resource, so a partial tree works too.
            if (QFile::exists(file))
                return QUrl::fromLocalFile(file);
        }
        return url;
    }

private:
    QString m_root;
};

} // namespace

QmlHarness::QmlHarness()
{
    // Qt takes the graphics API only before the first window is made, so this comes ahead of
    // everything else.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->setOutputWarningsToStandardError(true);
    // The screens' shared theme, symbols and view model types, as the application has them.
    registerShellQml(*m_engine);
    registerPanelViewTypes();
    registerSettingsQml();
    if (const QString source = qEnvironmentVariable("KAVU_QML_SOURCE"); !source.isEmpty()) {
        m_interceptor = std::make_unique<SourceTreeQml>(source);
        // The engine keeps a plain pointer. `m_interceptor` is declared before `m_engine` in the
        // class and so outlives it.
        m_engine->addUrlInterceptor(m_interceptor.get());
    }
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors)
            m_warnings.append(error.toString());
    });
    // A harness made while another lives takes the sink over and gives it
    // back; the handler it replaced is never itself, which would recurse.
    m_outerSink = s_sink;
    s_sink = &m_warnings;
    const QtMessageHandler replaced = qInstallMessageHandler(collect);
    if (replaced != collect)
        s_previous = replaced;
}

QmlHarness::~QmlHarness()
{
    // With A made first and B second, destroying B hands the sink back to A. Only A, which had no
    // outer sink, puts the old handler back.
    s_sink = m_outerSink;
    if (!m_outerSink)
        qInstallMessageHandler(s_previous);
    // Setting a parent item gives no ownership, so the root is deleted by hand, and before the
    // window and engine members go. After a failed load it is null, which delete accepts.
    delete m_root;
}

bool QmlHarness::load(const QString& url, const QVariantMap& properties, int width)
{
    QQmlComponent component(m_engine.get(), QUrl(url));
    if (component.isError()) {
        for (const QQmlError& error : component.errors())
            m_warnings.append(error.toString());
        return false;
    }
    QObject* object = component.createWithInitialProperties(properties);
    // Null also when the file's root is not an item, for example a Window; the object is then
    // deleted below and the load fails.
    m_root = qobject_cast<QQuickItem*>(object);
    if (!m_root) {
        for (const QQmlError& error : component.errors())
            m_warnings.append(error.toString());
        delete object;
        return false;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->setColor(Qt::white);
    // As a window made by QML does: asynchronous loaders make their items
    // while the window idles.
    if (!m_engine->incubationController())
        m_engine->setIncubationController(m_window->incubationController());
    m_root->setParentItem(m_window->contentItem());
    // Leaves a margin of 12 on each side: a width of 520 gives an item 496 wide. The width is set
    // before the implicit height is read, because wrapped text gets its height from it.
    m_root->setWidth(width - 24);
    m_root->setX(12);
    m_root->setY(12);
    m_window->resize(width, int(m_root->implicitHeight()) + 24);
    // Content that grows or shrinks later, such as a hint that hides, takes the window's height
    // with it. The window is the context object, so the connection ends with it.
    QObject::connect(m_root, &QQuickItem::implicitHeightChanged, m_window.get(), [this, width] {
        m_root->setHeight(m_root->implicitHeight());
        m_window->resize(width, int(m_root->implicitHeight()) + 24);
    });
    m_root->setHeight(m_root->implicitHeight());
    m_window->show();
    settle();
    return true;
}

bool QmlHarness::loadFixed(const QString& url, const QVariantMap& properties, QSize size)
{
    QQmlComponent component(m_engine.get(), QUrl(url));
    // A component with errors yields a null object, which lets both kinds of failure share the
    // branch below.
    QObject* object = component.isError() ? nullptr : component.createWithInitialProperties(properties);
    m_root = qobject_cast<QQuickItem*>(object);
    if (!m_root) {
        for (const QQmlError& error : component.errors())
            m_warnings.append(error.toString());
        delete object;
        return false;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->setColor(Qt::white);
    // As a window made by QML does: asynchronous loaders make their items
    // while the window idles.
    if (!m_engine->incubationController())
        m_engine->setIncubationController(m_window->incubationController());
    m_root->setParentItem(m_window->contentItem());
    m_root->setSize(size);
    m_window->resize(size);
    m_window->show();
    settle();
    return true;
}

// Works on the whole application, so the choice stays for later tests until it is called again.
void QmlHarness::useColorScheme(std::optional<bool> dark)
{
    QGuiApplication::styleHints()->setColorScheme(!dark ? Qt::ColorScheme::Unknown
                                                  : *dark ? Qt::ColorScheme::Dark
                                                          : Qt::ColorScheme::Light);
    // For light and for `std::nullopt` no role is set, so this palette overrides nothing.
    QPalette palette;
    if (dark.value_or(false)) {
        palette.setColor(QPalette::Window, QColor(36, 36, 36));
        palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
        palette.setColor(QPalette::Base, QColor(28, 28, 28));
        palette.setColor(QPalette::Text, QColor(235, 235, 235));
        palette.setColor(QPalette::Button, QColor(60, 60, 60));
        palette.setColor(QPalette::ButtonText, QColor(235, 235, 235));
        palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    }
    QGuiApplication::setPalette(palette);
    QTest::qWait(10);
}

void QmlHarness::settle()
{
    // Several rounds, since one change sets off the next: a loader makes its item, the layout
    // moves, the implicit height changes and the window is resized.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        // processEvents does not deliver deleteLater requests made outside a running event loop,
        // so they are sent here; otherwise `find` could still meet items due for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_root)
            m_root->polish();
        if (m_window)
            QTest::qWait(10);
    }
}

QImage QmlHarness::grab(const QString& name)
{
    settle();
    QImage image = m_window->grabWindow();
    QDir().mkpath(QStringLiteral(KAVU_UI_SHOTS_DIR));
    image.save(QStringLiteral(KAVU_UI_SHOTS_DIR "/") + name + QStringLiteral(".png"));
    return image;
}

// Walks the visual children, so items made by repeaters and loaders are found too. The direct
// children are checked before any deeper level, and the starting item itself is not considered.
QQuickItem* QmlHarness::find(const QString& objectName, QQuickItem* under) const
{
    QQuickItem* start = under ? under : m_root;
    if (!start)
        return nullptr;
    const QList<QQuickItem*> children = start->childItems();
    for (QQuickItem* child : children) {
        if (child->objectName() == objectName)
            return child;
    }
    for (QQuickItem* child : children) {
        if (QQuickItem* found = find(objectName, child))
            return found;
    }
    return nullptr;
}

void QmlHarness::click(QQuickItem* item)
{
    // The item has to lie inside the window, as the click goes to a point of the window and not to
    // the item.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

} // namespace kavu::test
