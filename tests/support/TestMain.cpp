// Test entry shared by every test binary: a Qt application object, and
// XDG folders in a temporary place so no test touches the user's files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtGlobal>

#ifdef KAVU_TEST_GUI
#include <QGuiApplication>
#endif

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("KAVU_TEST_HOME", home.path().toUtf8());
    // Offscreen unless a test that needs a real display names its platform.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("KAVU_TEST_QPA") ? qgetenv("KAVU_TEST_QPA") : "offscreen");

    ::testing::InitGoogleTest(&argc, argv);
#ifdef KAVU_TEST_GUI
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
