// A section of the minutes copied under a real X server, read back by
// another process (xclip) in each flavour a mail or text editor asks for.
#include "ui/library/MarkdownView.h"

#include "platform/ClipboardPasteboard.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

// Runs xclip without blocking the event loop: the clipboard's owner is this
// process and must answer xclip's request meanwhile.
QByteArray readClipboard(const QString& target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                          target, QStringLiteral("-o")});
    QElapsedTimer timer;
    timer.start();
    while (xclip.state() != QProcess::NotRunning && timer.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    return xclip.readAllStandardOutput();
}

} // namespace

TEST(ClipboardOnX, ACopiedSectionIsReadByAnotherProcess)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server";
    ClipboardPasteboard pasteboard;
    MarkdownView view(nullptr, nullptr, &pasteboard);
    view.setMarkdown(QStringLiteral("## Acuerdos\n- Enviar la **propuesta** el viernes\n## Tareas\n- [ ] Llamar a Ana\n"));
    view.copySection(QStringLiteral("Acuerdos"));
    QTest::qWait(100);

    const QString text = QString::fromUtf8(readClipboard(QStringLiteral("UTF8_STRING")));
    EXPECT_TRUE(text.contains(QStringLiteral("Acuerdos"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Enviar la propuesta el viernes"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Llamar a Ana"))) << text.toStdString();

    const QString html = QString::fromUtf8(readClipboard(QStringLiteral("text/html")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>propuesta</b>")) || html.contains(QStringLiteral("<strong>propuesta</strong>")))
        << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("Llamar a Ana")));

    const QByteArray rtf = readClipboard(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.left(40).toStdString();
}
