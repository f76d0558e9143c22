// The user's menu entry and kavu:// handler for an application folder, in a
// temporary XDG home: what the entry starts, what mimeapps.list keeps, and
// what xdg-mime then answers.
#include "platform/DesktopEntry.h"
#include "platform/DesktopIntegration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kavu;

namespace {

// A file that cannot be opened gives a null string, which compares equal to an empty one, so a
// missing file shows up below as a text mismatch.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each Home has its own temporary folder, removed when the struct goes out of scope. dir must stay
// declared before places, whose initialiser calls it. Neither the applications nor the config
// folder exists yet, so install has to create what it writes into.
struct Home {
    QTemporaryDir dir;
    DesktopIntegration::Places places{dir.filePath(QStringLiteral("data/applications")), dir.filePath(QStringLiteral("config"))};
    QString entry() const { return places.applications + QStringLiteral("/local.kavu.Kavu.desktop"); }
    QString list() const { return places.config + QStringLiteral("/mimeapps.list"); }
};

TEST(DesktopIntegration, TheEntryStartsTheLauncherWithTheLink)
{
    Home home;
    // The space and the percent sign both need care in an Exec line: % starts a field code there
    // and a space separates arguments.
    const QString folder = home.dir.filePath(QStringLiteral("Apps 100%/Kavu"));
    const QString launcher = folder + QStringLiteral("/kavu");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/share/icons/hicolor/256x256/apps")));
    // An empty file is enough, since the test only expects the Icon key to name this exact path.
    QFile icon(folder + QStringLiteral("/share/icons/hicolor/256x256/apps/local.kavu.Kavu.png"));
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.close();

    ASSERT_TRUE(DesktopIntegration::install(folder, launcher, home.places).has_value());
    const QString text = readText(home.entry());
    // splitProgram undoes the quoting and gives the program and what follows it. The rest keeps
    // its leading space, and %u is where the desktop puts the link being opened.
    EXPECT_EQ(DesktopEntry::splitProgram(DesktopEntry::value(text, QStringLiteral("Exec"))),
              std::make_pair(launcher, QStringLiteral(" %u")))
        << text.toStdString();
    EXPECT_EQ(DesktopEntry::value(text, QStringLiteral("MimeType")), QStringLiteral("x-scheme-handler/kavu;"));
    EXPECT_EQ(DesktopEntry::value(text, QStringLiteral("Icon")), icon.fileName());
    EXPECT_EQ(readText(home.list()), QStringLiteral("[Default Applications]\nx-scheme-handler/kavu=local.kavu.Kavu.desktop\n"));

    // Moved: the entry follows.
    const QString moved = home.dir.filePath(QStringLiteral("Applications/Kavu"));
    // Nothing was created under the new folder, so this also shows that install succeeds when the
    // launcher it is given does not exist. The second call replaces the Exec line of the same
    // entry file.
    ASSERT_TRUE(DesktopIntegration::install(moved, moved + QStringLiteral("/kavu"), home.places).has_value());
    EXPECT_EQ(DesktopEntry::splitProgram(DesktopEntry::value(readText(home.entry()), QStringLiteral("Exec"))).first,
              moved + QStringLiteral("/kavu"));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {home.entry()});
        ASSERT_TRUE(validate.waitForFinished(60000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

TEST(DesktopIntegration, TheHandlerJoinsWhatMimeappsListHolds)
{
    const QString line = QStringLiteral("x-scheme-handler/kavu=local.kavu.Kavu.desktop");
    struct Case {
        QString before;
        QString after;
    };
    // The cases in order: no file, so one is made; a list without the group, which gets it at the
    // end after a blank line; a group followed by another, where the line goes after the group's
    // last entry and not at the end of the file; an older handler, replaced in its place; and a
    // list that is already right, which stays the same.
    const QList<Case> cases{
        {QString(), QStringLiteral("[Default Applications]\n") + line + u'\n'},
        {QStringLiteral("[Added Associations]\ntext/plain=gedit.desktop;\n"),
         QStringLiteral("[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n") + line + u'\n'},
        {QStringLiteral("[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\nimage/png=eog.desktop;\n"),
         QStringLiteral("[Default Applications]\ntext/html=firefox.desktop\n") + line
             + QStringLiteral("\n\n[Added Associations]\nimage/png=eog.desktop;\n")},
        {QStringLiteral("[Default Applications]\nx-scheme-handler/kavu=old.desktop\ntext/html=firefox.desktop\n"),
         QStringLiteral("[Default Applications]\n") + line + QStringLiteral("\ntext/html=firefox.desktop\n")},
        {QStringLiteral("[Default Applications]\n") + line + u'\n', QStringLiteral("[Default Applications]\n") + line + u'\n'},
    };
    for (const Case& c : cases) {
        Home home;
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(home.places.config));
            // The file closes at the end of this block, so its text is written out before install
            // reads it.
            QFile file(home.list());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.before.toUtf8());
        }
        ASSERT_TRUE(DesktopIntegration::install(home.dir.path(), home.dir.filePath(QStringLiteral("kavu")), home.places).has_value());
        EXPECT_EQ(readText(home.list()), c.after) << c.before.toStdString();
    }
}

TEST(DesktopIntegration, AnUnreadableListIsLeftAlone)
{
    Home home;
    // A folder where the list should be cannot be read, even by root.
    ASSERT_TRUE(QDir().mkpath(home.list()));
    const auto result = DesktopIntegration::install(home.dir.path(), home.dir.filePath(QStringLiteral("kavu")), home.places);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(QFileInfo(home.list()).isDir());
}

TEST(DesktopIntegration, XdgMimeNamesKavuAsTheHandler)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    Home home;
    ASSERT_TRUE(DesktopIntegration::install(home.dir.path(), home.dir.filePath(QStringLiteral("kavu")), home.places).has_value());
    QProcess query;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.places.config);
    // This is the parent of the applications folder, because xdg-mime adds that part of the path
    // itself.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.dir.filePath(QStringLiteral("data")));
    // A folder that does not exist keeps the system-wide entries and defaults out of the answer.
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.dir.filePath(QStringLiteral("none")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), home.dir.filePath(QStringLiteral("none")));
    // xdg-mime looks at these to tell which desktop is running, and may then hand the question to
    // that desktop's own tool.
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("DESKTOP_SESSION"));
    query.setProcessEnvironment(env);
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/kavu")});
    ASSERT_TRUE(query.waitForFinished(60000));
    EXPECT_EQ(query.readAllStandardOutput().trimmed(), QByteArray("local.kavu.Kavu.desktop")) << query.readAllStandardError().toStdString();
}

} // namespace
