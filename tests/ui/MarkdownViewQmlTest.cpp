// MarkdownView.qml over its view model, loaded offscreen: no QML warning,
// clicks reach the task store's file, nothing loads a URL, and images of each
// state are written for review.
#include "QmlHarness.h"
#include "support/RecordingTelemetry.h"
#include "ui/library/MarkdownView.h"

#include "platform/FakePasteboard.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

const QString url = u"qrc:/kavu/library/MarkdownView.qml"_s;

const QString minutes = uR"(La reunión repasó el lanzamiento y los precios.

## Acuerdos
- Lanzar el **martes** con la versión *beta*
  - Sin `feature flags` nuevas
- ~~Aplazar~~ descartado; ver [el acta](https://example.invalid/acta)

## Tareas
- [ ] Mandar contrato — Marta
- [x] Revisar precios — Yo

## Por confirmar
- Revisar fecha con legal
)"_s;

// The constructor saves a meeting whose single task context holds a time, then points the view
// model at the same text and meeting, so a click can travel from QML through the view model to the
// stores. Members are built in declaration order and destroyed in reverse: dir must exist before
// the stores take its path, and harness comes last so that the loaded QML goes away before the
// view it is bound to.
class MarkdownViewQml : public ::testing::Test {
protected:
    MarkdownViewQml()
        : clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::UTC)),
          store(dir.path(), clock), tasks(telemetry, dir.path(), Settings::shared(), clock),
          view(&tasks, &store, &pasteboard)
    {
        auto created = store.create(u"Meet"_s);
        EXPECT_TRUE(created.has_value());
        meeting = *created;
        meeting.summary = minutes;
        meeting.taskContexts = std::map<QString, TaskContext>{
            {TaskContext::key(u"Mandar contrato"_s), {u"Marta: te mando el contrato hoy mismo."_s, 125.0}}};
        store.save(meeting);
        view.setMarkdown(minutes);
        // The meeting is already saved at this point, so its task contexts can be found by this
        // ID. Without an ID the boxes would be read-only and there would be nothing to click.
        view.setMeetingID(meeting.id);
        view.setShowMoment([this](double at) { jumps.push_back(at); });
    }

    bool load() { return harness.load(url, {{u"view"_s, QVariant::fromValue<QObject*>(&view)}}); }

    QTemporaryDir dir;
    FixedClock clock;
    test::RecordingTelemetry telemetry;
    MeetingStore store;
    TaskStore tasks;
    FakePasteboard pasteboard;
    MarkdownView view;
    Meeting meeting;
    std::vector<double> jumps;
    test::QmlHarness harness;
};

// Finds the row by its line ID, then the lineText item under it. If either is missing the result
// is an empty string, which fails the comparisons below because they all expect some text.
QString rowText(test::QmlHarness& harness, int position)
{
    QQuickItem* row = harness.find(MarkdownView::lineID(position));
    if (!row)
        return {};
    QQuickItem* text = harness.find(u"lineText"_s, row);
    if (!text)
        return {};
    // The text the user sees and can select, not the markup behind it.
    QString plain;
    QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                              Q_ARG(int, text->property("length").toInt()));
    return plain;
}

} // namespace

TEST_F(MarkdownViewQml, DrawsEveryLineWithoutWarnings)
{
    ASSERT_TRUE(load()) << harness.warnings().join(u'\n').toStdString();
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
    // Each row makes only the buttons it shows.
    int boxes = 0, copies = 0, confirms = 0;
    for (int i = 0; i < int(view.rows().size()); ++i) {
        const MarkdownView::Row& row = view.rows()[size_t(i)];
        QQuickItem* line = harness.find(MarkdownView::lineID(i));
        ASSERT_NE(line, nullptr) << i;
        const bool box = row.kind == MarkdownView::Kind::todo && row.interactive;
        const bool copy = row.kind == MarkdownView::Kind::heading;
        const bool confirm = row.kind == MarkdownView::Kind::toConfirm;
        // Comparing two bools fails both for a missing box and for one drawn on a row that should
        // have none. The search starts at line, so a button in another row does not count.
        EXPECT_EQ(harness.find(u"box"_s, line) != nullptr, box) << i;
        EXPECT_EQ(harness.find(u"copy"_s, line) != nullptr, copy) << i;
        EXPECT_EQ(harness.find(u"accept"_s, line) != nullptr, confirm) << i;
        EXPECT_EQ(harness.find(u"discard"_s, line) != nullptr, confirm) << i;
        boxes += box;
        copies += copy;
        confirms += confirm;
    }
    // The minutes hold every kind.
    EXPECT_GT(boxes, 0);
    EXPECT_GT(copies, 0);
    EXPECT_GT(confirms, 0);
    EXPECT_GT(harness.root()->height(), 200);
    const QImage image = harness.grab(u"markdown-minutes"_s);
    EXPECT_FALSE(image.isNull());

    // These changes come after the load, so they exercise the bindings for highlight, current line
    // and copied check; a binding that breaks shows up in the warnings read at the end.
    view.setHighlight(u"contrato"_s);
    view.setCurrentID(u"summary-line-6"_s);
    harness.grab(u"markdown-find"_s);
    view.copySection(u"Acuerdos"_s);
    harness.grab(u"markdown-copied"_s);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

TEST_F(MarkdownViewQml, ClickOnABoxWritesTheTaskFile)
{
    ASSERT_TRUE(load());
    int position = -1;
    for (const auto& row : view.rows()) {
        // The to-do-only section is regrouped under owner lines, so the row is found by how its
        // line starts, not by a fixed index. The ID prefix is 13 characters long: mid(13) turns
        // summary-line-7 into 7.
        if (row.line.startsWith(u"- [ ] Mandar"_s))
            position = row.id.mid(13).toInt();
    }
    ASSERT_GE(position, 0);
    QQuickItem* box = harness.find(u"box"_s, harness.find(MarkdownView::lineID(position)));
    ASSERT_NE(box, nullptr);
    harness.click(box);

    QFile file(tasks.url());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The key is the meeting ID, a bar and the task text in lower case without its owner, so
    // "Mandar contrato — Marta" is filed under "mandar contrato".
    EXPECT_TRUE(written.contains((meeting.id + u"|mandar contrato"_s).toUtf8())) << written.toStdString();
    EXPECT_TRUE(written.contains("done"));
    EXPECT_EQ(tasks.status(meeting.id, u"Mandar contrato"_s), ActionStatus::done);

    // The box is looked up again because a status change rebuilds the rows, and the item behind
    // the first pointer may be gone.
    harness.click(harness.find(u"box"_s, harness.find(MarkdownView::lineID(position))));
    EXPECT_EQ(tasks.status(meeting.id, u"Mandar contrato"_s), ActionStatus::open);

    QQuickItem* link = harness.find(u"momentLink"_s, harness.find(MarkdownView::lineID(position)));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isVisible());
    harness.click(link);
    EXPECT_EQ(jumps, std::vector<double>{125.0});
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

TEST_F(MarkdownViewQml, LinksImagesAndTagsStayText)
{
    // A real local server makes a fetch visible: if QML tried to load one of the URLs, a
    // connection would be waiting here. No port is given, so the system picks a free one.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString image = u"http://127.0.0.1:%1/x.png"_s.arg(server.serverPort());
    view.setMarkdown(u"[texto](%1)\n<b>x</b> <img src=\"%1\">\n![alt](%1)"_s.arg(image));
    ASSERT_TRUE(load());
    harness.grab(u"markdown-untrusted"_s);
    // Keeps the event loop running for 200 ms, so a load started by the drawing can reach the
    // server and be noticed. Checking at once could miss it.
    QTest::qWait(200);
    EXPECT_FALSE(server.hasPendingConnections());

    EXPECT_EQ(rowText(harness, 0), u"texto"_s);
    EXPECT_EQ(rowText(harness, 1), u"<b>x</b> <img src=\"%1\">"_s.arg(image));
    EXPECT_EQ(rowText(harness, 2), u"alt"_s);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}
