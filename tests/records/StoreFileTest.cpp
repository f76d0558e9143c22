#include "summaries/LanguageGuard.h"
#include "records/StoreFile.h"

#include "foundation/AppLanguage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>

using namespace kavu;

namespace {

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// A write the store refuses says why in the interface language.
TEST(StoreFile, ARefusedWriteSaysWhyInTheLanguageShown)
{
    test::LanguageGuard english(AppLanguage::english);
    AppLanguage::installTranslator();
    const FixedClock clock(QDateTime(QDate(2024, 1, 5), QTime(12, 0), QTimeZone::UTC));
    struct Row {
        const char* name;
        const char* file; // inside the test's folder
        // Sets up the file at `path` and reads it as the store would.
        std::function<void(const QString& path, StoreFile& file)> arrange;
        QString expected; // %1: the file's folder
    };
    const std::vector<Row> table = {
        // Tests run as root, where permission bits stop nothing: a link to
        // this process's memory opens but cannot be read.
        {"unreadable", "tasks.json",
         [](const QString& path, StoreFile& file) {
             ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
             ASSERT_EQ(file.read().state, StoreFile::ReadState::failed);
         },
         QStringLiteral("tasks.json could not be opened; it is not written over")},
        {"damaged and kept", "tasks.json",
         [&](const QString& path, StoreFile& file) {
             writeRaw(path, "{ damaged");
             // The place it would move to is taken: it stays held.
             writeRaw(StoreFile::damagedPath(path, clock.now()), "other");
             ASSERT_EQ(file.read().state, StoreFile::ReadState::read);
             ASSERT_TRUE(file.setAside().failure);
         },
         QStringLiteral("tasks.json could not be read nor set aside (The file could not be read or written.); it is not "
                        "written over")},
        // A plain file where a folder of the path should be.
        {"no folder", "blocked/sub/tasks.json",
         [](const QString& path, StoreFile&) {
             writeRaw(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), "x");
         },
         QStringLiteral("could not create the folder %1")},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(row.file));
        StoreFile file(path, clock);
        row.arrange(path, file);
        const auto written = file.prepare();
        ASSERT_FALSE(written);
        const QString expected =
            row.expected.contains(u"%1") ? row.expected.arg(QFileInfo(path).absolutePath()) : row.expected;
        EXPECT_EQ(written.error().message, expected);
    }
}
