// The real program started off screen over a library of one meeting: the
// services the first screen does not need start only after the library
// window's first frame, each once.
#include "foundation/Clock.h"
#include "records/MeetingStore.h"
#include "support/QuietHome.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#ifdef KAVU_APP_PATH
namespace kavu {
namespace {

// The trace's step names, in the order printed.
QStringList startSteps(const QString& home, QString& output)
{
    QProcess app;
    app.setProcessEnvironment(test::quietHomeEnvironment(home));
    app.start(QStringLiteral(KAVU_APP_PATH), {});
    QStringList steps;
    if (!app.waitForStarted(60000))
        return steps;
    QElapsedTimer waited;
    waited.start();
    QString pending;
    // A debug build on a busy machine may take many seconds.
    while (!steps.contains(QStringLiteral("deferred services started")) && waited.elapsed() < 120000
           && app.state() == QProcess::Running) {
        app.waitForReadyRead(1000);
        const QString read = QString::fromUtf8(app.readAllStandardError());
        output += read;
        pending += read;
        qsizetype end;
        while ((end = pending.indexOf(u'\n')) >= 0) {
            const QString line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith(QStringLiteral("kavu-startup: ")))
                steps << line.mid(14).section(QStringLiteral(" wall "), 0, 0).trimmed();
        }
    }
    app.terminate();
    if (!app.waitForFinished(30000)) {
        app.kill();
        app.waitForFinished(30000);
    }
    return steps;
}

TEST(StartOrder, ServicesTheFirstScreenDoesNotNeedStartAfterTheLibraryWindowsFirstFrame)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(test::makeQuietHome(home.path()));
    {
        MeetingStore store(home.filePath(QStringLiteral("data/Kavu")), Clock::system());
        auto meeting = store.create(QStringLiteral("Zoom"));
        ASSERT_TRUE(meeting.has_value());
        meeting->status = MeetingStatus::done;
        store.save(*meeting);
        store.flush();
        ASSERT_FALSE(store.saveError().has_value());
    }

    QString output;
    const QStringList steps = startSteps(home.path(), output);
    const auto at = [&](const char* name) { return steps.indexOf(QString::fromLatin1(name)); };
    const qsizetype frame = at("library window first frame");
    ASSERT_GE(frame, 0) << output.toStdString();
    ASSERT_GE(at("deferred services started"), 0) << output.toStdString();
    // Step names as printed, without their indent.
    for (const char* later : {"deferred services", "updater", "briefs", "weekly digest", "telemetry",
                              "audio clean-up, back-fills"}) {
        SCOPED_TRACE(later);
        EXPECT_GT(at(later), frame);
        EXPECT_EQ(steps.count(QString::fromLatin1(later)), 1);
    }
    // The model itself was made before the window.
    EXPECT_LT(at("services started"), frame);
    // The views compiled ahead for the first screen all exist.
    EXPECT_FALSE(output.contains(QStringLiteral("failed to compile"))) << output.toStdString();
}

} // namespace
} // namespace kavu
#endif
