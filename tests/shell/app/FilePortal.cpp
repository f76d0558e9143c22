// A desktop portal of the test's own with only the file chooser: it owns
// org.freedesktop.portal.Desktop on the session bus, prints "portal" once it
// does, and for every OpenFile call prints one line
//   open TITLE|multiple=BOOL|directory=BOOL|FILTER;FILTER…
// (each filter "NAME:PATTERN,PATTERN…"), then answers that the user
// cancelled, so a test sees what the application asked the desktop for.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

namespace {

// The filters option: a(sa(us)), a name and its (kind, pattern) pairs.
QStringList filterNames(const QVariant& value)
{
    QStringList filters;
    if (!value.canConvert<QDBusArgument>())
        return filters;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name;
        QStringList patterns;
        argument.beginStructure();
        argument >> name;
        argument.beginArray();
        while (!argument.atEnd()) {
            uint kind = 0;
            QString pattern;
            argument.beginStructure();
            argument >> kind >> pattern;
            argument.endStructure();
            patterns << pattern;
        }
        argument.endArray();
        argument.endStructure();
        filters << name + QLatin1Char(':') + patterns.join(QLatin1Char(','));
    }
    argument.endArray();
    return filters;
}

class FileChooser final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    uint version() const { return 3; }

public slots:
    QDBusObjectPath OpenFile(const QString& parentWindow, const QString& title, const QVariantMap& options,
                             const QDBusMessage& message)
    {
        Q_UNUSED(parentWindow);
        std::printf("open %s|multiple=%d|directory=%d|%s\n", qPrintable(title), options.value(QStringLiteral("multiple")).toBool(),
                    options.value(QStringLiteral("directory")).toBool(),
                    qPrintable(filterNames(options.value(QStringLiteral("filters"))).join(QLatin1Char(';'))));
        std::fflush(stdout);
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        // The user cancels; whether the caller still listens does not matter.
        QTimer::singleShot(0, this, [path] {
            QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            response << 1u << QVariantMap{};
            QDBusConnection::sessionBus().send(response);
        });
        return QDBusObjectPath(path);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    FileChooser chooser;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &chooser,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "cannot own the portal's name\n");
        return 1;
    }
    std::printf("portal\n");
    std::fflush(stdout);
    return app.exec();
}

#include "FilePortal.moc"
