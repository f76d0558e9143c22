// The demo-library tool as a person runs it: asked for help it says how to
// use it and writes nothing; given a folder it fills it.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

#include <gtest/gtest.h>

namespace {

// The exit code stays -1 unless the tool ran to a normal end, so a test can tell a tool that
// refused its arguments, which has a code of its own, from one that never started, crashed or
// hung.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QString& workingFolder, const QStringList& arguments)
{
    QProcess tool;
    tool.setWorkingDirectory(workingFolder);
    tool.start(QStringLiteral(KAVU_DEMO_LIBRARY_TOOL), arguments);
    ToolRun run;
    // waitForFinished also gives false for a program that could not be started. Both outputs are
    // then left empty along with the -1.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

QStringList everythingIn(const QString& folder)
{
    // Hidden entries count too, so a stray dot file is noticed. Without NoDotAndDotDot an empty
    // folder would list "." and "..".
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

std::string listed(const QString& folder)
{
    // QDir sorts by name unless told otherwise, so the joined string is stable enough to compare
    // whole; an empty folder gives "".
    return everythingIn(folder).join(u' ').toStdString();
}

} // namespace

TEST(DemoLibraryTool, HelpAndWrongArgumentsWriteNothing)
{
    struct Case {
        QStringList arguments;
        bool succeeds; // help asked for: the usage on standard output
    };
    // With "out" before "--help", help must win over the folder: exit code 0 and no folder "out"
    // made.
    const Case cases[] = {
        {{QStringLiteral("--help")}, true},
        {{QStringLiteral("-h")}, true},
        {{QStringLiteral("out"), QStringLiteral("--help")}, true},
        {{QStringLiteral("--folder")}, false},
        {{QStringLiteral("-x"), QStringLiteral("out")}, false},
        {{}, false},
        {{QStringLiteral("one"), QStringLiteral("two")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Each case gets a new working folder, which is where a relative path such as "out" would
        // land, so anything found there came from this run.
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const ToolRun run = runTool(work.path(), c.arguments);
        if (c.succeeds) {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_TRUE(run.out.contains("DATA_FOLDER")) << run.out.toStdString();
        } else {
            EXPECT_NE(run.exitCode, 0);
            EXPECT_NE(run.exitCode, -1) << "the tool did not finish";
            EXPECT_TRUE(run.err.contains("DATA_FOLDER")) << run.err.toStdString();
        }
        EXPECT_EQ(listed(work.path()), "");
    }
}

TEST(DemoLibraryTool, WritesItsMeetingsIntoTheFolderGiven)
{
    // Both runs share this folder, so the listing at the end shows the two libraries side by side.
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // A folder named like an option, given after "--".
    for (const QStringList& arguments : {QStringList{QStringLiteral("library")},
                                         QStringList{QStringLiteral("--"), QStringLiteral("-library")}}) {
        // The folder is the last argument in both lists, with or without "--" before it.
        const QString folder = arguments.constLast();
        SCOPED_TRACE(folder.toStdString());
        const ToolRun run = runTool(work.path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList meetings = everythingIn(work.filePath(folder + QStringLiteral("/meetings")));
        EXPECT_EQ(meetings.size(), 8) << meetings.join(u' ').toStdString();
        for (const QString& meeting : meetings) {
            const QString file = work.filePath(folder + QStringLiteral("/meetings/") + meeting + QStringLiteral("/meeting.json"));
            EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        }
    }
    // "-" sorts before letters. A third name here would mean a run wrote outside the folder it was
    // given.
    EXPECT_EQ(listed(work.path()), "-library library");
}
