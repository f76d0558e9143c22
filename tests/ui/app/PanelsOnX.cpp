// The follow-up and brief pages' hand-overs under a real X server: the
// copied and shared texts read back by another process (xclip), and the mail
// link through the desktop's own xdg-open to a handler that records it.
#include "ui/panels/FollowUpViewModel.h"
#include "ui/panels/MeetingBriefViewModel.h"

#include "platform/ClipboardPasteboard.h"
#include "summaries/MinutesFormatter.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

// Runs xclip without blocking the event loop, which must answer it.
QString readClipboard()
{
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, u"UTF8_STRING"_s, u"-o"_s});
    QElapsedTimer timer;
    timer.start();
    while (xclip.state() != QProcess::NotRunning && timer.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

FollowUpViewModel::Fetch fixedDraft(FollowUp draft)
{
    return [draft](QString, FollowUp::Format, std::shared_ptr<CloudCancellation>) -> QCoro::Task<std::optional<FollowUp>> {
        co_return draft;
    };
}

const QString kSubject = u"a+b & c=d #1 50%"_s;
const QString kBody = u"Hola, acción ñandú:\n- uno & dos\n\nÚltima línea = fin"_s;

} // namespace

TEST(PanelsOnX, CopiedFollowUpAndBriefAreReadByAnotherProcess)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs an X server";
    ClipboardPasteboard pasteboard;
    FollowUpViewModel sheet;
    sheet.setPasteboard(&pasteboard);
    sheet.setFetch(fixedDraft(FollowUp{kSubject, kBody, true, false}));
    sheet.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.hasDraft(); }, 30000)) << "the draft never came";
    sheet.copy();
    QTest::qWait(100);
    EXPECT_EQ(readClipboard(), kSubject + u"\n\n"_s + kBody + FollowUpViewModel::creditSuffix());

    MeetingBrief brief;
    Meeting last;
    last.id = u"m"_s;
    last.title = u"Semanal"_s;
    brief.earlier = {last};
    brief.lastMeetingID = last.id;
    ActionItem item;
    item.key = u"m|enviar"_s;
    item.text = u"Enviar"_s;
    item.owner = u"Ana"_s;
    brief.open = {item};
    MeetingBriefViewModel page;
    page.setPasteboard(&pasteboard);
    page.setSample(brief, {});
    page.copy();
    QTest::qWait(100);
    EXPECT_EQ(readClipboard(), u"Semanal\n\nLo que te deben\n- Enviar — Ana"_s);
}

TEST(PanelsOnX, SharedFollowUpThroughTheDesktopsClipboardTargetIsReadByAnotherProcess)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs an X server";
    // The desktop's own share menu: no share service handed in.
    FollowUpViewModel sheet;
    sheet.setFetch(fixedDraft(FollowUp{kSubject, kBody, true, false}));
    sheet.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.hasDraft(); }, 30000)) << "the draft never came";
    const QVariantList targets = sheet.openShare();
    QStringList ids;
    for (const QVariant& target : targets)
        ids.append(target.toMap().value(u"id"_s).toString());
    ASSERT_TRUE(ids.contains(u"clipboardplugin"_s)) << ids.join(u", "_s).toStdString();
    sheet.share(u"clipboardplugin"_s);
    QTest::qWait(100);
    EXPECT_EQ(readClipboard(), kSubject + u"\n\n"_s + kBody + FollowUpViewModel::creditSuffix());
}

TEST(PanelsOnX, MailLinkReachesTheDesktopsMailHandlerExactly)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable(u"xdg-open"_s).isEmpty())
        GTEST_SKIP() << "xdg-open is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(u"config"_s);
    const QString apps = dir.filePath(u"data/applications"_s);
    const QString record = dir.filePath(u"received"_s);
    ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(apps));
    const QString handler = dir.filePath(u"handler.sh"_s);
    {
        QFile script(handler);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\n").toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    {
        QFile entry(apps + u"/kavu-test-mail.desktop"_s);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + handler + " %u\n"
                     "MimeType=x-scheme-handler/mailto;\n").toUtf8());
    }
    {
        QFile list(config + u"/mimeapps.list"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\nx-scheme-handler/mailto=kavu-test-mail.desktop\n");
    }
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");

    FollowUpViewModel sheet;
    sheet.setFetch(fixedDraft(FollowUp{kSubject, kBody, true, false}));
    sheet.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.hasDraft(); }, 30000)) << "the draft never came";
    sheet.openInMail();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record) && QFileInfo(record).size() > 0; }, 10000));
    QTest::qWait(100);
    QFile received(record);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    const QByteArray link = received.readAll();
    ASSERT_TRUE(link.startsWith("mailto:?subject=")) << link.toStdString();
    std::map<QString, QString> fields;
    for (const QByteArray& pair : link.mid(link.indexOf('?') + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        fields[QString::fromUtf8(pair.left(eq))] = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    EXPECT_EQ(fields[u"subject"_s], kSubject);
    EXPECT_EQ(fields[u"body"_s], kBody + FollowUpViewModel::creditSuffix());
}
