// Exec lines of Kavu's desktop entries for folders whose names hold what the
// desktop entry format reserves: read back by our reader, checked by
// desktop-file-validate, and run by GLib's launcher, which must start the
// program at exactly that path.
#include "platform/DesktopEntry.h"
#include "platform/AutostartLoginItem.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

using namespace kavu;

namespace {

// Folder names a user may well have; each reserved character alone, then all.
const QStringList kNames{
    QStringLiteral("plain"),
    QStringLiteral("50%off"),
    QStringLiteral("My Apps"),
    QStringLiteral("100% Kavu"),
    QStringLiteral("%u and %f"),
    QStringLiteral("back\\slash"),
    QStringLiteral("dbl\\\\slash"),
    QStringLiteral("say \"hi\""),
    QStringLiteral("$HOME"),
    QStringLiteral("`id`"),
    QStringLiteral("it's (mine) & ours; *?#~|<>"),
    QStringLiteral("all %% \\ \" $x `y` ñ"),
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

TEST(DesktopEntry, ArgumentsReadBackAsWritten)
{
    for (const QString& name : kNames) {
        const QString path = QStringLiteral("/home/ana/") + name + QStringLiteral("/Kavu/kavu");
        const QString value = DesktopEntry::execArgument(path) + QStringLiteral(" --hidden %u");
        const auto arguments = DesktopEntry::execArguments(value);
        ASSERT_TRUE(arguments.has_value()) << value.toStdString();
        EXPECT_EQ(*arguments, (QStringList{path, QStringLiteral("--hidden"), QStringLiteral("%u")})) << value.toStdString();
        // The program as an Exec line starts it (through the shell where it
        // holds %) is read back as that path.
        const auto [program, rest] = DesktopEntry::splitProgram(DesktopEntry::execProgram(path) + QStringLiteral(" --hidden %u"));
        EXPECT_EQ(program, path) << value.toStdString();
        EXPECT_EQ(rest, QStringLiteral(" --hidden %u"));
    }
}

TEST(DesktopEntry, TheFormatsOwnExamplesReadAsItSays)
{
    // The four backslashes of a literal backslash, \\$ for a dollar sign.
    struct Case {
        QString value;
        std::optional<QStringList> arguments;
    };
    const QList<Case> cases{
        {QStringLiteral(R"("/a b/c\\\\d" %U)"), QStringList{QStringLiteral("/a b/c\\d"), QStringLiteral("%U")}},
        {QStringLiteral(R"("/x\\$y" "\\"q\\"")"), QStringList{QStringLiteral("/x$y"), QStringLiteral("\"q\"")}},
        {QStringLiteral(R"(/usr/bin/kavu 100%%)"), QStringList{QStringLiteral("/usr/bin/kavu"), QStringLiteral("100%")}},
        {QStringLiteral(R"("/a\sb")"), QStringList{QStringLiteral("/a b")}},
        {QStringLiteral(R"("/unclosed)"), std::nullopt},
        {QStringLiteral(R"(/bin/a$b)"), std::nullopt},
        {QStringLiteral(R"("/a"b)"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntry::execArguments(c.value), c.arguments) << c.value.toStdString();
}

TEST(DesktopEntry, ValidatorAcceptsAndLauncherStartsThatPath)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (validator.isEmpty() && gio.isEmpty())
        GTEST_SKIP() << "neither desktop-file-validate nor gio is installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("started"));
    for (const QString& name : kNames) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The program records the path it was started as, and its arguments.
        const QString program = folder + QStringLiteral("/kavu");
        writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$KAVU_TEST_OUT.tmp\" && mv \"$KAVU_TEST_OUT.tmp\" \"$KAVU_TEST_OUT\"\n", true);

        AutostartLoginItem item(program, dir.filePath(QStringLiteral("autostart")));
        ASSERT_TRUE(item.registerItem().has_value());
        const QString entry = item.entryPath();
        const QString exec = DesktopEntry::value(QString::fromUtf8(readFile(entry)), QStringLiteral("Exec"));
        EXPECT_EQ(DesktopEntry::splitProgram(exec), std::make_pair(program, QString()));

        if (!validator.isEmpty()) {
            QProcess validate;
            validate.start(validator, {entry});
            ASSERT_TRUE(validate.waitForFinished(60000));
            EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString() << readFile(entry).toStdString();
        }
        if (!gio.isEmpty()) {
            QFile::remove(out);
            QProcess launch;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KAVU_TEST_OUT"), out);
            launch.setProcessEnvironment(env);
            launch.start(gio, {QStringLiteral("launch"), entry});
            ASSERT_TRUE(launch.waitForFinished(60000));
            ASSERT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
            // The launched program runs on its own: wait for what it writes.
            QDeadlineTimer deadline(60000);
            while (!QFile::exists(out) && !deadline.hasExpired())
                QThread::msleep(20);
            EXPECT_EQ(readFile(out), program.toUtf8() + '\n');
        }
    }
}

} // namespace

// An entry that cannot be removed says so in the user's words; the system's
// English text goes to the log.
TEST(AutostartLoginItem, AnEntryThatCannotBeRemovedSaysWhyInTheUsersWords)
{
    QTemporaryDir dir;
    AutostartLoginItem item(QStringLiteral("/usr/bin/kavu"), dir.path());
    // A folder by the entry's name, with something in it: unlink refuses.
    ASSERT_TRUE(QDir().mkpath(item.entryPath() + QStringLiteral("/inside")));
    const auto removed = item.unregisterItem();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), QStringLiteral("No se pudo leer o escribir el archivo."));
}
