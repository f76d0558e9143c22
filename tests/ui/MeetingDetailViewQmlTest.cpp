// MeetingDetailView.qml over a real AppModel, loaded offscreen: no QML
// warning, the find shortcuts and field drive the page, a match is scrolled
// into view on both tabs, a jump centres its row, the follow-up sheet hosts
// what the application plugs in, and images of both tabs with the find bar
// open are written for review.
#include "QmlHarness.h"
#include "model/ModelTestSupport.h"
#include "ui/library/LibraryQml.h"
#include "ui/library/MeetingPageViewModel.h"
#include "ui/tasks/TasksQml.h"

#include "platform/FakePasteboard.h"
#include "records/MeetingStore.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtTest/qtestkeyboard.h>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

const QString url = u"qrc:/kavu/library/MeetingDetailView.qml"_s;

// "reunión" occurs twice, once in capitals, so a search has a second match to step to. Lines are
// numbered from 0 without the blank ones: the opening is 0, "Acuerdos" 1, and the line with
// "REUNIÓN" 3.
const QString minutes = uR"(Repaso del plan de la reunión con el equipo.

## Acuerdos
- Lanzar el **martes** con la versión beta
- La REUNIÓN de cierre será el viernes

## Tareas
- [ ] Mandar contrato — Marta
- [ ] Revisar precios — Yo
)"_s;

// Each test starts from one finished meeting with minutes and a long transcript, already on disk
// when the model is made. load() then opens the page on it and sets the page and list pointers.
class MeetingDetailViewQml : public test::ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        MeetingPageViewModel::registerQmlType();
        // The default actions are static and outlive the fixture, so TearDown puts the earlier
        // ones back.
        savedActions = MeetingPageViewModel::defaultActions;
        // The replacement holds a pointer to this fixture and would dangle if it stayed set after
        // the test. It fills in resummarize alone, which records its call.
        MeetingPageViewModel::defaultActions = [this](AppModel&) {
            MeetingPageViewModel::Actions actions;
            actions.resummarize = [this](const QString& id) { calls << u"resummarize "_s + id; };
            return actions;
        };
        MeetingStore store(dataFolder, clock);
        Meeting meeting = *store.create(u"Zoom"_s);
        meeting.title = u"Planificación del lanzamiento"_s;
        meeting.status = MeetingStatus::done;
        meeting.endedAt = meeting.startedAt.addSecs(2700);
        meeting.summary = minutes;
        // 40 rows are far more than fit in the list, so reaching a late one needs a real scroll.
        // Segment i starts at 6 × i seconds and lasts 5.5, so segment 25 runs from 150 to 155.5.
        for (int i = 0; i < 40; ++i) {
            TranscriptSegment s;
            s.speaker = i % 2 ? Speaker::others() : Speaker::me();
            s.start = i * 6.0;
            s.end = i * 6.0 + 5.5;
            // Segments 3 and 31 alone contain the searched word, in different case and far apart:
            // the first match is near the top, the second needs scrolling.
            s.text = i == 3 ? u"Abrimos la reunión con el calendario"_s
                : i == 31 ? u"Cerramos la REUNIÓN aquí, gracias"_s
                          : u"Comentario número %1 sobre el plan"_s.arg(i);
            meeting.transcript.push_back(s);
        }
        store.save(meeting);
        // The model made below reads the same folder, so the meeting has to be written out first.
        store.flush();
        id = meeting.id;
        model = makeModel();
    }

    void TearDown() override
    {
        MeetingPageViewModel::defaultActions = savedActions;
        ModelFixture::TearDown();
    }

    // Properties in extra replace the defaults of the same name. False means that the page didn't
    // load, or that its view model or list wasn't found, so page and list may be used only after a
    // true result.
    bool load(QVariantMap extra = {})
    {
        QVariantMap properties{{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"meetingID"_s, id}};
        properties.insert(extra);
        if (!harness.load(url, properties, 760))
            return false;
        harness.settle();
        page = qobject_cast<MeetingPageViewModel*>(harness.root()->property("page").value<QObject*>());
        list = harness.find(u"pageList"_s);
        return page && list;
    }

    // Edits a copy and saves it back through the model's store. The meeting must exist, because
    // the result of the lookup is used unchecked.
    void change(const QString& meetingID, const std::function<void(Meeting&)>& edit)
    {
        Meeting meeting = *model->store().meeting(meetingID);
        edit(meeting);
        model->store().save(meeting);
    }

    // The item's middle lies inside the page's list.
    bool inView(QQuickItem* item) const
    {
        // Mapped into the list's own coordinates, where 0 is its top edge whatever the scroll
        // position. A row cut at an edge still counts while its middle shows.
        const QPointF middle = item->mapToItem(list, QPointF(0, item->height() / 2));
        return middle.y() >= 0 && middle.y() <= list->height();
    }

    // Until the element is built, in view, and the list's scroll animation has
    // ended: on a busy machine the scroll only comes later.
    bool waitForScroll(const QString& elementID)
    {
        QObject* animation = list->findChild<QObject*>(u"scrollAnimation"_s);
        // Without the named animation the wait fails at once instead of running for 30 seconds.
        return animation && QTest::qWaitFor([&] {
            harness.settle();
            // Looked up anew in each round, since the list builds and drops rows as it scrolls and
            // an earlier pointer could be stale.
            QQuickItem* item = harness.find(elementID);
            return item && inView(item) && !animation->property("running").toBool();
        }, 30000);
    }

    std::function<MeetingPageViewModel::Actions(AppModel&)> savedActions;
    // Declared before the harness, so by member order the loaded page is destroyed before the
    // model it is bound to.
    std::unique_ptr<test::TestableAppModel> model;
    QString id;
    QStringList calls;
    test::QmlHarness harness;
    // Page and list belong to the loaded QML and are set anew by each load().
    MeetingPageViewModel* page = nullptr;
    QQuickItem* list = nullptr;
};

} // namespace

// What the start compiles ahead is there and compiles: a wrong address
// would only cost the first meeting page its compiling, unseen.
TEST_F(MeetingDetailViewQml, ThePartsCompiledAheadCompile)
{
    // As the application registers them at start.
    registerLibraryQml();
    registerTasksQml();
    const QStringList parts = libraryPartsCompiledAhead();
    // With an empty list the loop below would pass without checking a single part.
    ASSERT_FALSE(parts.isEmpty());
    for (const QString& url : parts) {
        // Compiles the part without creating an object from it, so no model or properties are
        // needed.
        QQmlComponent component(&harness.engine(), QUrl(url));
        EXPECT_TRUE(component.isReady()) << url.toStdString() << ": " << component.errorString().toStdString();
    }
}

// Goes through one search from opening to closing: typing, stepping forward with a wrap, changing
// tab, stepping back with a wrap, Escape, and opening again.
TEST_F(MeetingDetailViewQml, FindOnBothTabs)
{
    ASSERT_TRUE(load()) << harness.warnings().join(u'\n').toStdString();
    // The find bar is made when it first opens.
    EXPECT_EQ(harness.find(u"findBar"_s), nullptr);

    QTest::keyClick(harness.window(), Qt::Key_F, Qt::ControlModifier);
    harness.settle();
    ASSERT_TRUE(page->showFind());
    QQuickItem* field = harness.find(u"findField"_s);
    // The characters below are sent to the window, so they reach the field only if it has the
    // focus.
    EXPECT_TRUE(field->hasActiveFocus());

    // Typed without accent and in lower case, yet it has to find both "reunión" and "REUNIÓN".
    for (char c : std::string("reunion"))
        QTest::keyClick(harness.window(), c);
    harness.settle();
    EXPECT_EQ(page->findQuery(), u"reunion"_s);
    EXPECT_EQ(harness.find(u"findCounter"_s)->property("text").toString(), u"1 de 2"_s);

    // Return steps to the second match, the heading-less line of "Acuerdos".
    QTest::keyClick(harness.window(), Qt::Key_Return);
    ASSERT_TRUE(waitForScroll(u"summary-line-3"_s));
    EXPECT_EQ(page->findTarget(), u"summary-line-3"_s);
    QQuickItem* current = harness.find(u"summary-line-3"_s);
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(inView(current)) << current->mapToItem(list, QPointF(0, 0)).y() << " " << list->height();
    // The line of the current match is tinted; a fully transparent colour would mean no mark.
    EXPECT_GT(current->property("color").value<QColor>().alphaF(), 0.0);
    harness.grab(u"meeting-page-summary-find"_s);

    // Ctrl+G wraps to the first match.
    QTest::keyClick(harness.window(), Qt::Key_G, Qt::ControlModifier);
    harness.settle();
    // findNumber counts from 0 while the counter on screen counts from 1, so the first match is 0
    // here and "1 de 2" there.
    EXPECT_EQ(page->findNumber(), 0);

    harness.click(harness.find(u"tab-Transcripción"_s));
    ASSERT_TRUE(waitForScroll(u"line-3"_s));
    ASSERT_EQ(page->tab(), MeetingPageViewModel::Tab::transcript);
    EXPECT_EQ(page->findQuery(), u"reunion"_s);
    // The query is kept across the tabs but the matches are counted in the transcript now: rows 3
    // and 31, again two.
    EXPECT_EQ(harness.find(u"findCounter"_s)->property("text").toString(), u"1 de 2"_s);

    // The last match is far down: the list scrolls to it.
    QTest::keyClick(harness.window(), Qt::Key_G, Qt::ShiftModifier | Qt::ControlModifier);
    // Stepping back from the first of two matches wraps to the last one.
    ASSERT_TRUE(waitForScroll(u"line-31"_s));
    EXPECT_EQ(page->findTarget(), u"line-31"_s);
    QQuickItem* row = harness.find(u"line-31"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(inView(row));
    EXPECT_TRUE(row->property("marked").toBool());
    // The word itself is marked inside the row's rich text, apart from the mark on the whole row.
    // The search is limited to this row, because each built row has its own rowText.
    EXPECT_TRUE(harness.find(u"rowText"_s, row)->property("text").toString().contains(u"background-color"_s));
    // Rows far from the view are not built.
    EXPECT_EQ(harness.find(u"line-0"_s), nullptr);
    harness.grab(u"meeting-page-transcript-find"_s);

    // The focus is put back in the field after the click on the tab, so that Escape is pressed
    // from there.
    harness.find(u"findField"_s)->forceActiveFocus();
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    harness.settle();
    EXPECT_FALSE(page->showFind());
    // Closing clears the query as well, so the marks go from the rows.
    EXPECT_EQ(page->findQuery(), QString());
    EXPECT_FALSE(row->property("marked").toBool());
    // Once made, the bar is hidden rather than destroyed.
    ASSERT_NE(harness.find(u"findBar"_s), nullptr);
    EXPECT_FALSE(harness.find(u"findBar"_s)->isVisible());

    // Opened again, the bar made before shows and takes the focus.
    QTest::keyClick(harness.window(), Qt::Key_F, Qt::ControlModifier);
    harness.settle();
    ASSERT_TRUE(page->showFind());
    EXPECT_TRUE(harness.find(u"findBar"_s)->isVisible());
    EXPECT_TRUE(harness.find(u"findField"_s)->hasActiveFocus());

    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// A page opened at a moment goes to the transcript and to the row spoken then: 150 seconds divided
// by 6 is row 25.
TEST_F(MeetingDetailViewQml, InitialMomentCentresTheRow)
{
    ASSERT_TRUE(load({{u"initialMoment"_s, 150.0}})) << harness.warnings().join(u'\n').toStdString();
    EXPECT_EQ(page->tab(), MeetingPageViewModel::Tab::transcript);
    EXPECT_EQ(page->highlightedLine(), 25);
    EXPECT_TRUE(harness.find(u"tab-Transcripción"_s)->property("highlighted").toBool());
    EXPECT_FALSE(harness.find(u"tab-Resumen"_s)->property("highlighted").toBool());
    ASSERT_TRUE(waitForScroll(u"line-25"_s));
    QQuickItem* row = harness.find(u"line-25"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(inView(row));
    const double middle = row->mapToItem(list, QPointF(0, row->height() / 2)).y();
    // One row height of slack, since exact centring isn't needed to show that the row was centred
    // and not just brought into view.
    EXPECT_NEAR(middle, list->height() / 2, row->height());
    EXPECT_TRUE(row->property("marked").toBool());
    harness.grab(u"meeting-page-jump"_s);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// Covers what reaches the page from outside: a rename request, the composer in the follow-up
// sheet, and the resummarize action.
TEST_F(MeetingDetailViewQml, RenameRequestAndSheet)
{
    ASSERT_TRUE(load({{u"renameRequest"_s, id}})) << harness.warnings().join(u'\n').toStdString();
    EXPECT_TRUE(page->isEditingTitle());
    EXPECT_EQ(harness.root()->property("renameRequest").toString(), id); // the library clears its own
    QQuickItem* titleField = harness.find(u"titleField"_s);
    ASSERT_NE(titleField, nullptr);
    EXPECT_TRUE(titleField->isVisible());
    EXPECT_EQ(titleField->property("text").toString(), u"Planificación del lanzamiento"_s);

    // The application plugs its composer into the sheet.
    QQmlComponent component(qmlEngine(harness.root()));
    component.setData("import QtQuick\nItem { objectName: \"composer\"; property string meetingID; "
                      "property var model; signal closed() }",
                      QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    harness.root()->setProperty("followUpComponent", QVariant::fromValue(&component));

    // The sheet is made when it first opens.
    EXPECT_EQ(harness.root()->findChild<QObject*>(u"followUpSheet"_s), nullptr);
    harness.click(harness.find(u"followUpButton"_s));
    ASSERT_TRUE(page->showFollowUp());
    QQuickItem* composerItem = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Searched from the window's content item, because a sheet lies over the page rather than
        // among the page's own items.
        composerItem = harness.find(u"composer"_s, harness.window()->contentItem());
        return composerItem != nullptr;
    }, 30000));
    EXPECT_EQ(composerItem->property("meetingID").toString(), id);
    // The open sheet has the keys: Escape closes it at once.
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    harness.settle();
    EXPECT_FALSE(page->showFollowUp()) << "Escape did not reach the sheet";

    harness.click(harness.find(u"followUpButton"_s));
    ASSERT_TRUE(page->showFollowUp());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        composerItem = harness.find(u"composer"_s, harness.window()->contentItem());
        // The composer may still be there from the first opening, so being found isn't enough: it
        // also has to be visible.
        return composerItem != nullptr && composerItem->isVisible();
    }, 30000));
    // The type exists in QML alone, so its signal is sent by name. It has to close the sheet just
    // as Escape did.
    QMetaObject::invokeMethod(composerItem, "closed");
    harness.settle();
    EXPECT_FALSE(page->showFollowUp());

    page->resummarize();
    // Goes through the action that SetUp put in place, called once and with this meeting's id.
    EXPECT_EQ(calls, QStringList{u"resummarize "_s + id});
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// New lines come in while the transcript is open, and the list has to follow them to the end.
TEST_F(MeetingDetailViewQml, LiveTranscriptStaysAtTheBottom)
{
    change(id, [](Meeting& m) { m.status = MeetingStatus::recording; });
    // The recording state is written straight into the model's members, which notifies nobody, so
    // each write is followed by its signal. It is all done before load(), so the page opens on a
    // recording in progress.
    model->m_recordingID = id;
    emit model->recordingIDChanged();
    model->m_liveState = AppModel::LiveState::live;
    emit model->liveStateChanged();
    ASSERT_TRUE(load()) << harness.warnings().join(u'\n').toStdString();
    harness.click(harness.find(u"tab-Transcripción"_s));
    ASSERT_TRUE(page->isLive());
    EXPECT_NE(harness.find(u"liveLines"_s), nullptr);
    // The stored meeting still has its 40 segments, but a live page shows the live lines in their
    // place.
    EXPECT_EQ(harness.find(u"line-0"_s), nullptr);

    const auto atBottom = [this] {
        const double contentY = list->property("contentY").toDouble();
        // A list's content doesn't have to begin at 0, so its origin is part of the sum. The 1
        // below allows for rounding.
        const double bottom = list->property("originY").toDouble() + list->property("contentHeight").toDouble();
        return contentY + list->height() >= bottom - 1;
    };
    for (int i = 0; i < 40; ++i) {
        AppModel::LiveLine line;
        line.id = QUuid::createUuid();
        line.start = i * 3.0;
        line.text = u"Línea en vivo número %1"_s.arg(i);
        model->m_liveLines.push_back(line);
        emit model->liveLinesChanged();
        if (i % 10 == 9) {
            harness.settle();
            EXPECT_TRUE(atBottom()) << i;
        }
    }
    // If all lines fitted in the list, it would be at the bottom without scrolling and the checks
    // above would prove nothing.
    EXPECT_GT(list->property("contentHeight").toDouble(), list->height());
    harness.grab(u"meeting-page-live"_s);

    // Find reports nothing on a live transcript.
    QTest::keyClick(harness.window(), Qt::Key_F, Qt::ControlModifier);
    for (char c : std::string("linea"))
        QTest::keyClick(harness.window(), c);
    harness.settle();
    // Every live line contains "Línea", which this query would match if live lines were searched.
    EXPECT_EQ(harness.find(u"findCounter"_s)->property("text").toString(), u"Sin resultados"_s);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// Items of the menu depend on what the meeting has: without audio it can't be processed again,
// with minutes its summary can be copied.
TEST_F(MeetingDetailViewQml, ActionsMenu)
{
    FakePasteboard pasteboard;
    // The general pasteboard is shared by the whole process, and the fake one lives only as long
    // as this test, so the earlier one is kept to be put back.
    Pasteboard* saved = Pasteboard::general();
    Pasteboard::setGeneral(&pasteboard);
    ASSERT_TRUE(load()) << harness.warnings().join(u'\n').toStdString();

    harness.click(harness.find(u"actionsButton"_s));
    // The menu opens over the page, so its items are looked up from the window's content item.
    QQuickItem* overlay = harness.window()->contentItem();
    QQuickItem* reprocess = harness.find(u"reprocess"_s, overlay);
    ASSERT_NE(reprocess, nullptr);
    // No audio in the fixture's folder.
    EXPECT_FALSE(reprocess->isEnabled());
    // ...and its tooltip says why.
    const auto tips = reprocess->findChildren<QObject*>();
    // Found by class name, because Qt keeps the tooltip's C++ class private.
    const auto tip = std::ranges::find_if(tips, [](QObject* o) { return o->inherits("QQuickToolTip"); });
    ASSERT_NE(tip, tips.end());
    EXPECT_EQ((*tip)->property("text").toString(), u"El audio de esta reunión ya se borró (Ajustes › Grabación)."_s);
    EXPECT_TRUE(harness.find(u"copySummary"_s, overlay)->isEnabled());
    harness.grab(u"meeting-page-actions"_s);

    harness.click(harness.find(u"copyTranscript"_s, overlay));
    ASSERT_TRUE(pasteboard.contents.has_value());
    // Compared with the model's own text, so a change of the transcript's format doesn't break
    // this test.
    EXPECT_EQ(pasteboard.contents->plainText, model->store().meeting(id)->displayTranscriptText());
    Pasteboard::setGeneral(saved);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}
