// Its own program: the data folder is fixed at its first use in a process.
#include "backend/Telemetry.h"
#include "foundation/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

// The former folder cannot move (a dangling link holds the new name), so it
// keeps serving: telemetry and crash markers must write there too, never
// into a fresh "Kavu" that would hide the user's meetings at the next start.
TEST(TelemetryDataFolder, FollowsTheFolderTheStoresUseWhenTheMoveFails)
{
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString dataHome = sandbox.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(dataHome + QStringLiteral("/Velkor/meetings/a")));
    ASSERT_TRUE(QFile::link(dataHome + QStringLiteral("/nowhere"), dataHome + QStringLiteral("/Kavu")));
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    qputenv("XDG_CONFIG_HOME", sandbox.filePath(QStringLiteral("config")).toUtf8());

    EXPECT_EQ(Telemetry::defaultDataFolder(), dataHome + QStringLiteral("/Velkor"));
    EXPECT_EQ(Telemetry::defaultDataFolder(), DataFolder::root());

    Telemetry telemetry(Telemetry::Options{});
    EXPECT_EQ(QFileInfo(telemetry.queueFile()).absolutePath(), dataHome + QStringLiteral("/Velkor"));
}

} // namespace
