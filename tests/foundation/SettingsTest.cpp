/*
 * Checks that settings keep their types, reach the file and survive damage, special files and
 * failed writes, and that the language setting picks texts and formats. The settings tests change
 * values in memory, call flush() before looking at lastError() or the file, and read the result
 * back through a second Settings on the same path. The retry tests also run the event loop,
 * because the retry timer depends on it. The language is shared by the whole process, so the
 * language tests set it before checking anything.
 */
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <thread>

using namespace kavu;

TEST(Settings, TypesStayApartAndSurviveReload)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the save has to create it.
    const QString path = dir.filePath("sub/settings.json");
    {
        // The inner block ends this object before the next one loads the file, so the values below
        // can come only from disk.
        Settings s(path);
        s.setBool("autoRecord", false);
        s.setString("userName", "Ana");
        s.setInteger("audioRetentionDays", 7);
        s.setNumber("ratio", 0.5);
        s.setStringList("tasksSameAs", {"a⇄b"});
        s.flush();
        EXPECT_FALSE(s.lastError());
    }
    Settings s(path);
    EXPECT_EQ(s.boolValue("autoRecord"), false);
    EXPECT_EQ(s.string("userName"), QString("Ana"));
    EXPECT_EQ(s.integer("audioRetentionDays"), 7);
    EXPECT_EQ(s.number("ratio"), 0.5);
    EXPECT_EQ(s.stringList("tasksSameAs"), QStringList{"a⇄b"});
    // Another type, or nothing, reads as the default.
    EXPECT_EQ(s.boolValue("userName", true), true);
    EXPECT_EQ(s.string("autoRecord", "x"), "x");
    // 0.5 is stored as a number but is not whole, so it reads as no integer instead of being cut
    // to 0.
    EXPECT_FALSE(s.integer("ratio").has_value());
    EXPECT_EQ(s.integer("missing", 3), 3);
}

TEST(Settings, RemoveDeletesKey)
{
    QTemporaryDir dir;
    Settings s(dir.filePath("settings.json"));
    s.setBool("a", true);
    s.remove("a");
    // Checked twice: here in memory, and after the flush through a new object that loads the file.
    EXPECT_FALSE(s.contains("a"));
    s.flush();
    EXPECT_FALSE(Settings(dir.filePath("settings.json")).contains("a"));
}

TEST(Settings, DamagedFileIsMovedAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        // The block closes the file, which puts the buffered bytes on disk before Settings loads
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    Settings s(path);
    s.setBool("a", true);
    s.flush();
    // The star stands for a part of the name that the test does not fix. Exactly one such file
    // must exist, holding the old bytes unchanged, while the original path gets the new settings.
    const QStringList aside = QDir(dir.path()).entryList({"settings.damaged-*.json"});
    ASSERT_EQ(aside.size(), 1);
    QFile f(dir.filePath(aside.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{ not json");
    EXPECT_EQ(Settings(path).boolValue("a"), true);
}

TEST(Settings, AFileThatIsNoRegularFileIsLeftAloneAndNotWrittenOver)
{
    // A device never ends and a FIFO waits for a writer: either would hold
    // the start for good.
    for (const auto kind : {test::SpecialFile::deviceLink, test::SpecialFile::fifo}) {
        SCOPED_TRACE(test::nameOf(kind));
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        ASSERT_TRUE(test::makeSpecialFile(kind, path));
        std::optional<test::FifoWatch> watch;
        if (kind == test::SpecialFile::fifo)
            watch.emplace(path);
        Settings s(path);
        // Stopped right after the constructor, so the watch covers the load and not the later
        // save.
        EXPECT_FALSE(watch && watch->stop()) << "the load waited at the FIFO";
        EXPECT_FALSE(s.contains("a"));
        s.setBool("a", true);
        s.flush();
        // The change is accepted in memory, but the save must report an error and not replace the
        // special file.
        EXPECT_TRUE(s.lastError());
        EXPECT_TRUE(test::isStill(kind, path));
        // QDir::System is needed for the listing to include FIFOs and devices. A single name
        // proves that no temporary file and no copy set aside was left behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"settings.json"});
    }
}

// Changes are written off the caller's thread, several to a write: the file
// ends with every change, however the threads making them interleave.
TEST(Settings, ChangesFromManyThreadsAllReachTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    Settings s(path);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads run. The keys run from
    // k0-0 to k3-99, 400 in all, so no thread overwrites another's value and a lost change shows
    // up as a missing key.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 100; ++i)
                s.setInteger(QStringLiteral("k%1-%2").arg(t).arg(i), i);
        });
    // All threads must have ended before flush(), or it could return ahead of their last changes.
    for (std::thread& thread : threads)
        thread.join();
    s.setString("last", "sí");
    s.flush();
    EXPECT_FALSE(s.lastError());
    const Settings reread(path);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(reread.integer(QStringLiteral("k%1-%2").arg(t).arg(i)), i);
    EXPECT_EQ(reread.string("last"), QString("sí"));
}

// A change made while the file cannot be written stays in memory and is
// written by the next retry, on the timer or before quit.
TEST(Settings, AFailedWriteIsRetriedOnATimerAndBeforeQuit)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("sub");
    const QString path = folder + "/settings.json";
    Settings s(path);
    // A plain file where the folder should be: every write fails.
    const auto block = [&] {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    const auto unblock = [&] { ASSERT_TRUE(QFile::remove(folder)); };
    // Written off this thread; the timer is told with the event loop.
    const auto settle = [&] {
        s.flush();
        QCoreApplication::processEvents();
    };

    block();
    s.setString("userName", "Ana");
    settle();
    EXPECT_TRUE(s.lastError());
    EXPECT_TRUE(s.retryTimer().isActive());
    EXPECT_EQ(s.retryTimer().interval(), std::chrono::milliseconds(SaveRetry::kInterval).count());
    // Still failing: the timer goes on.
    s.retryFailedSave();
    settle();
    EXPECT_TRUE(s.retryTimer().isActive());
    unblock();
    // Emits the signal by name to avoid waiting out the interval. The cast is needed because
    // retryTimer() gives const access, and a true result shows that the method was found.
    EXPECT_TRUE(QMetaObject::invokeMethod(const_cast<QTimer*>(&s.retryTimer()), "timeout"));
    settle();
    EXPECT_FALSE(s.lastError());
    EXPECT_FALSE(s.retryTimer().isActive());
    EXPECT_EQ(Settings(path).string("userName"), QString("Ana"));

    // The first round left a real folder with a file in it. Both must go before block() can put a
    // plain file under that name.
    QFile::remove(path);
    QDir().rmdir(folder);
    block();
    s.setBool("autoRecord", false);
    settle();
    EXPECT_TRUE(s.retryTimer().isActive());
    unblock();
    // quit() has no effect without a running event loop, so it is queued to run once exec() has
    // started. The timer is not fired by hand in this round.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    s.flush();
    EXPECT_FALSE(s.lastError());
    const Settings reread(path);
    EXPECT_EQ(reread.boolValue("autoRecord"), false);
    // The file with this name was deleted above and only autoRecord changed since, so finding it
    // again shows that a save writes all the settings, not just the latest change.
    EXPECT_EQ(reread.string("userName"), QString("Ana"));
}

// A write made on another thread starts the retry on the timer's own.
TEST(Settings, AWriteFailedOnAnotherThreadIsRetried)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("sub");
    Settings s(folder + "/settings.json");
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Joined at once: the change is complete and its thread gone before flush() is called.
    std::thread([&] { s.setString("userName", "Ana"); }).join();
    s.flush();
    EXPECT_TRUE(s.lastError());
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    // A QTimer can be started only from its own thread, so the start arrives here through the
    // event loop. The wait ends as soon as the timer runs; after 30 seconds it gives up and the
    // check below fails.
    while (!s.retryTimer().isActive() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(s.retryTimer().isActive());
}

TEST(AppLanguage, SettingChoosesLanguageAndTables)
{
    AppLanguage::setCurrent(AppLanguage::english);
    EXPECT_TRUE(AppLanguage::isEnglish());
    EXPECT_EQ(AppLanguage::locale().language(), QLocale::English);
    // The texts in the code are Spanish: English needs a table to turn "Otros" into "Others",
    // while Spanish shows the source text itself.
    EXPECT_EQ(tr("Otros"), "Others");

    AppLanguage::setCurrent(AppLanguage::spanish);
    EXPECT_FALSE(AppLanguage::isEnglish());
    EXPECT_EQ(AppLanguage::locale().language(), QLocale::Spanish);
    EXPECT_EQ(tr("Otros"), "Otros");
    // A stored code that is not a known language gives no value instead of falling back to one.
    EXPECT_EQ(AppLanguage::fromStored("fr"), std::nullopt);
}

TEST(AppLanguage, FollowingTheSystemFormatsInTheLanguageShown)
{
    // Whatever the system's locale, dates come in the language of the texts.
    AppLanguage::setCurrent(AppLanguage::system);
    // The system's language is not known here, so the checks branch on isEnglish() and ask only
    // that locale and texts agree.
    const QLocale locale = AppLanguage::locale();
    if (AppLanguage::isEnglish())
        EXPECT_EQ(locale.language(), QLocale::English);
    else
        EXPECT_EQ(locale.language(), QLocale::Spanish);
    const QDate monday(2026, 12, 14);
    EXPECT_EQ(locale.toString(monday, QStringLiteral("dddd")),
              AppLanguage::isEnglish() ? QStringLiteral("Monday") : QStringLiteral("lunes"));
    // Leaves a fixed language behind, so that later tests in the same process do not depend on the
    // system's.
    AppLanguage::setCurrent(AppLanguage::spanish);
}
