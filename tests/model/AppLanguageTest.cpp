/*
 * Checks which interface language follows from a stored choice and the system's language list, and
 * how the app is started again through a helper process. The language tests call AppLanguage
 * directly, and the one on saving goes through the shared Settings. The relaunch tests put a small
 * shell script in the app's place, run the helper with its path, wait for the helper to exit and
 * then poll for the file in which the script records what it saw.
 */
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "model/AppRelaunch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace kavu::test {
namespace {

TEST(AppLanguageTest, ResolvedOnATableOfSystemLanguages)
{
    using L = AppLanguage;
    struct Row {
        L::Value choice;
        QStringList system;
        L::Value resolved;
    };
    // The first supported entry of the system list wins, by its base language: es-MX before en-US
    // gives Spanish, and fr before en is skipped and gives English. Without a supported entry, or
    // with an empty list, the result is Spanish. An explicit choice ignores the list.
    const std::vector<Row> table = {
        {L::system, {QStringLiteral("en"), QStringLiteral("es")}, L::english},
        {L::system, {QStringLiteral("fr"), QStringLiteral("en")}, L::english},
        {L::system, {QStringLiteral("fr")}, L::spanish},
        {L::system, {QStringLiteral("es-MX"), QStringLiteral("en-US")}, L::spanish},
        {L::system, {}, L::spanish},
        {L::english, {QStringLiteral("es")}, L::english},
        {L::spanish, {QStringLiteral("en")}, L::spanish},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.system.join(u':').toStdString());
        EXPECT_EQ(L::resolved(row.choice, row.system), row.resolved);
    }
}

TEST(AppLanguageTest, SavedReadsTheStoredChoiceAndSaveWritesOnlyIt)
{
    Settings& settings = Settings::shared();
    // The settings object is shared, so the key is removed first to see the default. A missing key
    // and an unknown word such as klingon both read as system.
    settings.remove(QStringLiteral("appLanguage"));
    EXPECT_EQ(AppLanguage::saved(), AppLanguage::system);
    settings.setString(QStringLiteral("appLanguage"), QStringLiteral("klingon"));
    EXPECT_EQ(AppLanguage::saved(), AppLanguage::system);
    AppLanguage::save(AppLanguage::english);
    EXPECT_EQ(settings.string(QStringLiteral("appLanguage")), std::optional<QString>(QStringLiteral("en")));
    EXPECT_EQ(AppLanguage::saved(), AppLanguage::english);
    AppLanguage::save(AppLanguage::system);
    EXPECT_EQ(settings.string(QStringLiteral("appLanguage")), std::optional<QString>(QStringLiteral("system")));
    EXPECT_FALSE(settings.contains(QStringLiteral("AppleLanguages")));
}

TEST(AppRelaunchTest, TheLauncherRunsOnlyAfterTheProcessEndedAndItsPathIsNeverCommandText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidPath = dir.filePath(QStringLiteral("child.pid"));
    const QString resultPath = dir.filePath(QStringLiteral("result"));
    // A path with spaces, quotes, a semicolon and a substitution.
    const QString launcher = dir.filePath(QStringLiteral("my kavu \"x\" 'y'; touch pwned $(touch pwned2).sh"));
    {
        QFile script(launcher);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // kill -0 sends no signal and only tells whether the process in the pid file still exists,
        // so the script records if the old process was gone when it started. The result is written
        // under another name and then renamed, so the polling loop below cannot read a
        // half-written file.
        script.write(QStringLiteral("#!/bin/sh\nif kill -0 \"$(cat '%1')\" 2>/dev/null; then echo alive; else echo gone; fi > '%2.part' && mv '%2.part' '%2'\n")
                         .arg(pidPath, resultPath)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcess child;
    // If the launcher's path were pasted into a shell command, its touch parts would create pwned
    // and pwned2 in the working directory. Running the child inside the temporary folder makes
    // those files land where the checks below look.
    child.setWorkingDirectory(dir.path());
    child.start(QStringLiteral(KAVU_RELAUNCH_CHILD), {launcher, pidPath});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0);

    // The launcher outlives the helper that started it, so there is no process handle to wait on
    // and the result file is polled instead.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(resultPath) && !deadline.hasExpired())
        QThread::msleep(50);
    QFile result(resultPath);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << "the launcher never ran";
    EXPECT_EQ(result.readAll().trimmed(), QByteArray("gone"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned2"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3); // pid, launcher, result
}

TEST(AppRelaunchTest, TheNewProcessIsAskedToReopenTheOpenWindows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString resultPath = dir.filePath(QStringLiteral("arguments"));
    const QString launcher = dir.filePath(QStringLiteral("kavu"));
    {
        QFile script(launcher);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(resultPath).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcess child;
    // A window may carry its place after an @: settings@-40,312 turns into --reopen=settings plus
    // --reopen-at=settings:-40,312, while library has no place and gives just --reopen=library.
    child.start(QStringLiteral(KAVU_RELAUNCH_CHILD),
                {launcher, dir.filePath(QStringLiteral("child.pid")), QStringLiteral("library"), QStringLiteral("settings@-40,312")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    QDeadlineTimer deadline(60000);
    while (!QFile::exists(resultPath) && !deadline.hasExpired())
        QThread::msleep(50);
    QFile result(resultPath);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << "the launcher never ran";
    const QStringList arguments = QString::fromUtf8(result.readAll()).trimmed().split(u'\n');
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("--reopen=library"), QStringLiteral("--reopen=settings"),
                                      QStringLiteral("--reopen-at=settings:-40,312")}));
    // And the new process reads them back: the windows, and where the
    // settings window stood.
    EXPECT_EQ(AppRelaunch::windowsToReopen(QStringList{QStringLiteral("kavu://auth-callback")} + arguments),
              (QStringList{QStringLiteral("library"), QStringLiteral("settings")}));
    EXPECT_EQ(AppRelaunch::reopenPlace(arguments, QStringLiteral("settings")), QPoint(-40, 312));
    EXPECT_EQ(AppRelaunch::reopenPlace(arguments, QStringLiteral("library")), std::nullopt);
    // A place needs both coordinates; a lone 12 is rejected rather than read as a point with a
    // zero.
    EXPECT_EQ(AppRelaunch::reopenPlace({QStringLiteral("--reopen-at=settings:12")}, QStringLiteral("settings")), std::nullopt);
}

} // namespace
} // namespace kavu::test
