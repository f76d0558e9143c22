/*
 * Registers the application with the user's desktop through two files, the menu entry and
 * mimeapps.list. install() drives the work: entryText() composes the entry, and withKey() edits
 * the list as text. The entry is written first, so a failure there leaves the list without a new
 * reference to it. Both results are compared with what is on disk, and a file that already matches
 * is not rewritten.
 */
#include "DesktopIntegration.h"

#include "DesktopEntry.h"

#include "foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavu {

DesktopIntegration::Places DesktopIntegration::userPlaces()
{
    return {QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
}

QString DesktopIntegration::entryText(const QString& appFolder, const QString& launcher)
{
    // The folder's own icon, by path: it moves with the folder, and the entry
    // is written again when Kavu starts from a new place.
    const QString icon = appFolder + QStringLiteral("/share/icons/hicolor/256x256/apps/local.kavu.Kavu.png");
    // Both values go into one arg() call, which fills them in a single pass; with chained calls a
    // launcher path holding %2 would be taken for a place marker. The %u is not a marker and stays
    // for the launcher. Without the icon file, the icon's name is written instead of a path.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kavu\n"
                          "GenericName=Meeting assistant\n"
                          "GenericName[es]=Asistente de reuniones\n"
                          "Comment=Records, transcribes and summarises meetings on this computer\n"
                          "Comment[es]=Graba, transcribe y resume reuniones en esta computadora\n"
                          "Exec=%1 %u\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "Categories=Office;AudioVideo;Audio;\n"
                          "MimeType=x-scheme-handler/kavu;\n"
                          "StartupWMClass=kavu\n")
        .arg(DesktopEntry::execProgram(launcher),
             QFileInfo::exists(icon) ? icon : QStringLiteral("local.kavu.Kavu"));
}

// Works on the first group with this header and the first line with this key. The whole value is
// replaced, so other handlers listed under the same key are dropped.
QString DesktopIntegration::withKey(const QString& text, const QString& group, const QString& key, const QString& value)
{
    QStringList lines = text.split(u'\n');
    // A final newline leaves an empty last element. It is removed because the newline is added
    // back on return; otherwise the text would grow by a blank line each time and install() would
    // keep seeing a change.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    const QString header = u'[' + group + u']';
    const QString wanted = key + u'=' + value;
    qsizetype groupAt = -1;
    // One past the group's last line: the next header, or the end of the text when no group
    // follows.
    qsizetype groupEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[')) {
            if (groupAt >= 0) {
                groupEnd = i;
                break;
            }
            if (line == header)
                groupAt = i;
        }
    }
    if (groupAt < 0) {
        // A blank line separates the new group from what precedes it; an empty text starts
        // directly with the header.
        if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
            lines << QString();
        lines << header << wanted;
        return lines.join(u'\n') + u'\n';
    }
    for (qsizetype i = groupAt + 1; i < groupEnd; ++i) {
        const QString line = lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key) {
            lines[i] = wanted;
            return lines.join(u'\n') + u'\n';
        }
    }
    // After the group's last key, before any blank lines that end it.
    qsizetype at = groupEnd;
    // With [G], a=1, a blank line and [H], `at` goes from 3 to 2, so the key lands right after a=1
    // and the blank line still precedes [H]. The search stops below the header when the group is
    // empty.
    while (at > groupAt + 1 && lines.at(at - 1).trimmed().isEmpty())
        --at;
    lines.insert(at, wanted);
    return lines.join(u'\n') + u'\n';
}

std::expected<void, QString> DesktopIntegration::install(const QString& appFolder, const QString& launcher,
                                                         const Places& places)
{
    const QString entryPath = QDir(places.applications).filePath(QString::fromLatin1(DesktopEntry::fileName));
    const QByteArray entry = entryText(appFolder, launcher).toUtf8();
    QFile current(entryPath);
    // An entry that is missing or cannot be opened counts as different and is written.
    const bool same = current.open(QIODevice::ReadOnly) && current.readAll() == entry;
    current.close();
    if (!same) {
        if (!QDir().mkpath(places.applications))
            return std::unexpected(QStringLiteral("cannot make %1").arg(places.applications));
        if (const auto written = writeFileAtomically(entryPath, entry); !written)
            return std::unexpected(written.error().message);
    }

    const QString listPath = QDir(places.config).filePath(QStringLiteral("mimeapps.list"));
    QFile list(listPath);
    QString text;
    // A missing list is normal and starts as empty text. An unreadable one must stop here: going
    // on with empty text would replace the user's other defaults.
    if (list.exists()) {
        if (!list.open(QIODevice::ReadOnly))
            return std::unexpected(QStringLiteral("%1 cannot be read: %2").arg(listPath, list.errorString()));
        text = QString::fromUtf8(list.readAll());
        list.close();
    }
    const QString updated = withKey(text, QStringLiteral("Default Applications"), QString::fromLatin1(scheme),
                                    QString::fromLatin1(DesktopEntry::fileName));
    if (updated == text)
        return {};
    if (!QDir().mkpath(places.config))
        return std::unexpected(QStringLiteral("cannot make %1").arg(places.config));
    if (const auto written = writeFileAtomically(listPath, updated.toUtf8()); !written)
        return std::unexpected(written.error().message);
    return {};
}

} // namespace kavu
