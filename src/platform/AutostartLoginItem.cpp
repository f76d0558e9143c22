/*
 * Turns starting at login into a single desktop entry file: registering writes it, unregistering
 * deletes it, and the status is worked out from the file's text at each call. No state is cached,
 * so a change made to the file by the desktop or by hand shows at the next status(). Folder and
 * command are fixed at construction, and the three operations reach the same file through
 * entryPath().
 */
#include "AutostartLoginItem.h"

#include "DesktopEntry.h"

#include "foundation/AppLanguage.h"
#include "foundation/AppLocation.h"
#include "foundation/AtomicFile.h"
#include "foundation/ErrorText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>

namespace kavu {

namespace {
const QString kFileName = QString::fromLatin1(DesktopEntry::fileName);
} // namespace

AutostartLoginItem::AutostartLoginItem(QString command, QString folder)
    : m_command(std::move(command)), m_folder(std::move(folder))
{
}

QString AutostartLoginItem::defaultCommand()
{
    return AppLocation::launcher();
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
    // Either key switches the entry off while its file stays in place, so existence alone does not
    // mean enabled. Case is ignored: "Hidden=True" also gives notRegistered.
    if (DesktopEntry::value(text, QStringLiteral("Hidden")).compare(u"true", Qt::CaseInsensitive) == 0
        || DesktopEntry::value(text, QStringLiteral("X-GNOME-Autostart-enabled")).compare(u"false", Qt::CaseInsensitive) == 0)
        return Status::notRegistered;
    return Status::enabled;
}

std::expected<void, QString> AutostartLoginItem::registerItem()
{
    // mkpath() also creates missing parents and succeeds when the folder is already there, so
    // registering again gets past this step.
    if (!QDir().mkpath(m_folder))
        return std::unexpected(tr("No se pudo crear la carpeta %1.").arg(m_folder));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Kavu\n"
                                        "Exec=%1\n"
                                        "Icon=local.kavu.Kavu\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(DesktopEntry::execProgram(m_command));
    const auto written = writeFileAtomically(entryPath(), text.toUtf8());
    if (!written)
        return std::unexpected(written.error().message);
    return {};
}

std::expected<void, QString> AutostartLoginItem::unregisterItem()
{
    QFile file(entryPath());
    // An entry that is already gone counts as success, so unregistering twice gives no error.
    if (!file.exists())
        return {};
    if (!file.remove()) {
        // Copied at once, because the calls that build the message may overwrite errno.
        const int code = errno;
        return std::unexpected(ErrorText::file(code, file.errorString(), entryPath()));
    }
    return {};
}

} // namespace kavu
