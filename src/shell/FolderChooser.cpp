#include "FolderChooser.h"

#include "foundation/Log.h"

#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>

namespace kavu {

namespace {

// One run of the folder chooser: its answer, then it goes away with the
// chooser it holds.
class FolderChoice final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QFuture<std::optional<QString>> future()
    {
        m_promise.start();
        return m_promise.future();
    }

public slots:
    void chosen(const QString& path) { finish(path.isEmpty() ? std::nullopt : std::optional<QString>(path)); }
    void cancelled() { finish(std::nullopt); }

private:
    void finish(std::optional<QString> path)
    {
        if (m_done)
            return;
        m_done = true;
        m_promise.addResult(std::move(path));
        m_promise.finish();
        deleteLater();
    }

    QPromise<std::optional<QString>> m_promise;
    bool m_done = false;
};

} // namespace

QFuture<std::optional<QString>> chooseFolder(QQmlEngine& engine, QWindow* parent, QObject* owner)
{
    auto* choice = new FolderChoice(owner);
    QFuture<std::optional<QString>> future = choice->future();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/kavu/qml/FolderChooser.qml")));
    QObject* chooser = component.create();
    if (!chooser) {
        logWarning(QStringLiteral("folder chooser failed to load: %1").arg(component.errorString()));
        choice->cancelled();
        return future;
    }
    chooser->setParent(choice);
    chooser->setObjectName(QStringLiteral("folderChooser"));
    chooser->setProperty("parentWindow", QVariant::fromValue(parent));
    QObject::connect(chooser, SIGNAL(chosen(QString)), choice, SLOT(chosen(QString)));
    QObject::connect(chooser, SIGNAL(cancelled()), choice, SLOT(cancelled()));
    QMetaObject::invokeMethod(chooser, "open");
    // Qt's own dialog does not open without a window to show in, and says
    // nothing: an answer that never came would leave the caller waiting.
    if (!chooser->property("visible").toBool()) {
        logWarning(QStringLiteral("the folder chooser could not open%1")
                       .arg(parent ? QString() : QStringLiteral(": no Kavu window to show it in")));
        choice->cancelled();
    }
    return future;
}

} // namespace kavu

#include "FolderChooser.moc"
