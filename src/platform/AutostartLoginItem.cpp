#include "AutostartLoginItem.h"

#include "foundation/AppLanguage.h"
#include "foundation/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace kavu {

namespace {
const QString kFileName = QStringLiteral("local.kavu.Kavu.desktop");

// The value of `key` in the [Desktop Entry] group, if any.
QString entryValue(const QString& text, const QString& key)
{
    bool inMain = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}
} // namespace

AutostartLoginItem::AutostartLoginItem(QString command, QString folder)
    : m_command(std::move(command)), m_folder(std::move(folder))
{
}

QString AutostartLoginItem::defaultCommand()
{
    const QString launcher = QProcessEnvironment::systemEnvironment().value(QStringLiteral("KAVU_LAUNCHER"));
    return launcher.isEmpty() ? QCoreApplication::applicationFilePath() : launcher;
}

QString AutostartLoginItem::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString AutostartLoginItem::entryPath() const
{
    return QDir(m_folder).filePath(kFileName);
}

LoginItem::Status AutostartLoginItem::status() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    const QString text = QString::fromUtf8(file.readAll());
    if (entryValue(text, QStringLiteral("Hidden")).compare(u"true", Qt::CaseInsensitive) == 0
        || entryValue(text, QStringLiteral("X-GNOME-Autostart-enabled")).compare(u"false", Qt::CaseInsensitive) == 0)
        return Status::notRegistered;
    return Status::enabled;
}

QString AutostartLoginItem::quotedArgument(const QString& argument)
{
    // Inside double quotes a desktop entry's Exec line reserves ", `, $ and \,
    // each escaped by a backslash; a backslash in a value string is itself
    // written twice.
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

std::expected<void, QString> AutostartLoginItem::registerItem()
{
    if (!QDir().mkpath(m_folder))
        return std::unexpected(tr("No se pudo crear la carpeta %1.").arg(m_folder));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Kavu\n"
                                        "Exec=%1\n"
                                        "Icon=local.kavu.Kavu\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(quotedArgument(m_command));
    const auto written = writeFileAtomically(entryPath(), text.toUtf8());
    if (!written)
        return std::unexpected(written.error().message);
    return {};
}

std::expected<void, QString> AutostartLoginItem::unregisterItem()
{
    QFile file(entryPath());
    if (!file.exists())
        return {};
    if (!file.remove())
        return std::unexpected(file.errorString());
    return {};
}

} // namespace kavu
