// Test entry shared by every test binary: a Qt application object, and
// XDG folders in a temporary place so no test touches the user's files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtGlobal>

#ifdef KAVU_TEST_GUI
#include <QGuiApplication>
#endif
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

#ifdef KAVU_TEST_PRIVATE_MOUNTS
#include <sched.h>
#include <sys/mount.h>
#endif

int main(int argc, char** argv)
{
#ifdef KAVU_TEST_PRIVATE_MOUNTS
    // Mounts of its own, made before any thread starts so that every thread
    // of the process sees the small disks its tests mount. Without the right
    // to mount, those tests skip.
    if (::unshare(CLONE_NEWNS) == 0)
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
#endif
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
#if defined(KAVU_TEST_GUI) && defined(QT_WIDGETS_LIB)
    // With Qt Widgets linked, Qt Test's input helpers take the application
    // for a QApplication, as the real program makes it.
    QApplication app(argc, argv);
#elif defined(KAVU_TEST_GUI)
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
