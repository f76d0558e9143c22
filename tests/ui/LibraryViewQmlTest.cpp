/*
 * Loads the real LibraryView.qml in a fixed 980 by 640 window and checks what a person would see
 * and do there: visible texts, clicks, keys, scrolling, menus and tooltips. A test first writes
 * meeting files into the fixture's data folder, then builds the model and the view over them, so
 * the order is files, model, view. From there it drives the view through the harness or changes
 * the model directly, lets the scene settle, and compares the item tree with the view model and
 * the store. Work that finishes later is awaited with signal spies or polling of up to 30 seconds.
 * Each test ends by requiring that the QML engine reported no warnings.
 */
#include "support/LibraryQmlFixture.h"

#include "shell/FakeShellModel.h"
#include "shell/LibraryWindow.h"
#include "shell/PermissionsBannerViewModel.h"
#include "ui/library/LibraryViewModel.h"


#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

// The clock the expectations hang on, a Wednesday at 15:00. Moving it changes the "Hoy" and "Ayer"
// headings, which meetings fall in the current week, and times such as 15:40 in the brief.
const QDateTime kNow(QDate(2026, 2, 11), QTime(15, 0));

// Adds to the shared fixture a way to store meetings, to open the view on them and to read its
// texts. The clock is pinned in SetUp, before a test body can write a meeting or build a model.
class LibraryViewQmlTest : public LibraryQmlFixture {
protected:
    void SetUp() override { setUpAt(kNow); }

    // Writes one finished 40-minute meeting (2400 s) as meetings/<id>/meeting.json under the data
    // folder. Call it before the model is made, since the tests count on the store being loaded
    // from these files. The id doubles as the plain title, so a test that needs a distinct visible
    // name passes a custom one. An id used twice would overwrite the first file.
    void put(const QString& id, const QDateTime& start, std::optional<QString> summary = std::nullopt,
             std::optional<QString> title = std::nullopt, std::vector<TranscriptSegment> transcript = {})
    {
        Meeting m;
        m.id = id;
        m.title = id;
        m.appName = QStringLiteral("Zoom");
        m.startedAt = start;
        m.endedAt = start.addSecs(2400);
        m.status = MeetingStatus::done;
        m.summary = std::move(summary);
        m.customTitle = std::move(title);
        m.transcript = std::move(transcript);
        const QString folder = dataFolder + QStringLiteral("/meetings/") + id;
        // An ASSERT leaves only this helper: the test that called it is marked failed but carries
        // on with its next line.
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/meeting.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*m.encode());
    }

    // Builds the model over the files written so far, loads the view on it and returns the view's
    // own view model. It gives null when the view has no root, which is why callers assert the
    // result before using it.
    LibraryViewModel* show()
    {
        // Kept in the fixture's member because the view receives only a raw pointer to it, so the
        // model has to outlive the loaded screen.
        model = makeModel();
        // EXPECT and not ASSERT: googletest's fatal assertions need a function returning void. The
        // null return below stands in for the early exit.
        EXPECT_TRUE(harness.loadFixed(QStringLiteral("qrc:/kavu/library/LibraryView.qml"),
                                      {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())}},
                                      QSize(980, 640)))
            << harness.warnings().join(u'\n').toStdString();
        if (!harness.root())
            return nullptr;
        auto* library = harness.root()->property("viewModel").value<LibraryViewModel*>();
        harness.settle();
        return library;
    }

    // Collects the non-empty text properties below an item, depth first, leaving out the text of
    // the starting item itself. A hidden child is skipped with its whole subtree. Items scrolled
    // out of sight still count, because visibility in Qt Quick does not depend on being inside the
    // viewport.
    QStringList texts(QQuickItem* under = nullptr) const
    {
        QStringList out;
        QQuickItem* start = under ? under : harness.root();
        for (QQuickItem* child : start->childItems()) {
            if (child->isVisible()) {
                const QVariant text = child->property("text");
                if (text.isValid() && !text.toString().isEmpty())
                    out << text.toString();
                out << texts(child);
            }
        }
        return out;
    }

};

} // namespace

// One past meeting gives the series its history, and the upcoming event is then set on the model
// while the view is already open, so the item has to appear through change notifications and not
// at load.
TEST_F(LibraryViewQmlTest, TheUpcomingBriefItem)
{
    put(QStringLiteral("m1"), kNow.addDays(-7), QStringLiteral("## Resumen\nNada."), QStringLiteral("Comité semanal"));
    auto* library = show();
    ASSERT_TRUE(library);
    CalendarEvent event;
    event.source = QStringLiteral("cal");
    event.eventID = QStringLiteral("e1");
    event.title = QStringLiteral("Comité semanal con el equipo de ventas y marketing");
    // 2400 s after 15:00 is 15:40, the time the item's second line must show.
    event.start = kNow.addSecs(2400);
    // The key is the meeting's title in lower case and without the accent, while the event carries
    // a longer title. The expectation below is on the event's title, so the item must not fall
    // back to the series name.
    model->setUpcomingBrief(UpcomingBrief{QStringLiteral("comite semanal"), event});
    harness.settle();
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(event.title));
    EXPECT_TRUE(shown.contains(QStringLiteral("Prepárate · a las 15:40")));
    harness.grab(QStringLiteral("library-upcoming-brief"));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// Writes no meeting, so the view starts with nothing to select. It checks where the welcome is
// placed, then that the import button creates and opens its panel.
TEST_F(LibraryViewQmlTest, AnEmptyLibrary)
{
    // The music folder the import panel opens in.
    ASSERT_TRUE(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)));
    auto* library = show();
    ASSERT_TRUE(library);
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Pendientes")));
    // The welcome fills the detail column, where there is room; the sidebar
    // keeps only its list, and the column does not also ask for a choice.
    QQuickItem* welcome = harness.find(QStringLiteral("emptyLibraryOverlay"));
    // Joined in one assertion so that a missing item fails here instead of being dereferenced; the
    // same pattern is used for other lookups below.
    ASSERT_TRUE(welcome && welcome->isVisible());
    QQuickItem* detail = harness.find(QStringLiteral("placeholder"));
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->isAncestorOf(welcome));
    // Looks from the list's parent, not the list, so a welcome laid over the list as its sibling
    // would be caught too.
    EXPECT_FALSE(harness.find(QStringLiteral("sidebarList"))->parentItem()->isAncestorOf(welcome));
    EXPECT_TRUE(texts(welcome).contains(QStringLiteral("Tu primera reunión, aquí.")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Elige una reunión")));
    // Wide enough for the title on one or two lines, not squeezed.
    EXPECT_GE(welcome->width(), 300);
    harness.grab(QStringLiteral("library-empty"));

    // The toolbar's import opens the panel, for several files at once; it
    // is made when it first opens.
    EXPECT_EQ(harness.root()->findChild<QObject*>(QStringLiteral("importPanel")), nullptr);
    harness.click(harness.find(QStringLiteral("importButton")));
    // Looked up in the QObject tree because a file dialog is not a visual item and has no place
    // among the child items that texts() walks.
    QObject* panel = harness.root()->findChild<QObject*>(QStringLiteral("importPanel"));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->property("visible").toBool());
    EXPECT_EQ(panel->property("fileMode").toInt(), 1); // FileDialog.OpenFiles
    // A desktop chooser shows a title and no message: the title says what to choose.
    EXPECT_EQ(panel->property("title").toString(),
              QStringLiteral("Elige grabaciones de reuniones: Kavu las transcribe y resume como una llamada."));
    // It opens in the user's folders, never the program's working folder.
    EXPECT_NE(panel->property("currentFolder").toUrl(), QUrl::fromLocalFile(QDir::currentPath()));
    // The folder must be the one the view model offers, in addition to differing from the working
    // folder.
    EXPECT_EQ(panel->property("currentFolder").toUrl(), library->panelFolder());
    QMetaObject::invokeMethod(panel, "close");
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// A search's results show from their top even when the week list was
// scrolled down, and Escape in the field clears the search.
TEST_F(LibraryViewQmlTest, ResultsShowFromTheirTopAndEscapeClearsTheSearch)
{
    const QString minutes = QStringLiteral("## Resumen\n- Cerramos el presupuesto del trimestre.\n");
    // 24 meetings spread over 9 to 11 February, at hours from 8 to 17. Day and hour repeat
    // together only after 30 steps, so no two share a start: i = 0 gives the 9th at 8:00 and i =
    // 23 the 11th at 11:00. All lie in the current week, which makes its list taller than the
    // window.
    for (int i = 0; i < 24; ++i)
        put(QStringLiteral("m%1").arg(i), QDateTime(QDate(2026, 2, 9 + i % 3), QTime(8 + i % 10, 0)), minutes);
    auto* library = show();
    ASSERT_TRUE(library);
    library->appear();
    harness.settle();
    QQuickItem* list = harness.find(QStringLiteral("sidebarList"));
    QQuickItem* field = harness.find(QStringLiteral("searchField"));
    ASSERT_TRUE(list && field);
    // Compares with originY and not with zero, because a ListView may move its origin as it
    // creates and estimates rows. Less than one pixel of difference counts as the top.
    const auto atTop = [&] {
        return std::abs(list->property("contentY").toDouble() - list->property("originY").toDouble()) < 1.0;
    };
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    harness.settle();
    // Without a list that really scrolled, the later checks for the top would pass without proving
    // anything.
    ASSERT_FALSE(atTop()) << "the week list should be long enough to scroll";

    // Created before the typing so that it is connected when the search starts. Its wait needs an
    // emission that arrives during the wait itself, not an earlier one.
    QSignalSpy finished(library, &LibraryViewModel::searchFinished);
    harness.click(field);
    // Goes through the window as key presses, so the focused field has to pass the text on to the
    // view model; setting the search text directly would skip that path.
    for (const char key : std::string_view("presupuesto"))
        QTest::keyClick(harness.window(), key);
    ASSERT_TRUE(finished.wait(30000));
    // The list may be placed again as its rows arrive, so the position is polled, with the scene
    // settled before each reading.
    EXPECT_TRUE(QTest::qWaitFor([&] { harness.settle(); return atTop(); }, 30000)) << "the results opened scrolled";
    EXPECT_TRUE(texts().contains(QStringLiteral("Resultados")));

    // Scrolled down again so that the return to the week list also starts from a position that is
    // not the top.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    harness.settle();
    // The key goes to whatever holds the focus, so Escape proves something about the field only
    // while the field has it.
    ASSERT_TRUE(field->hasActiveFocus());
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    harness.settle();
    // Both ends are checked: the view model's text and the field's own, which could otherwise
    // drift apart after the clearing.
    EXPECT_EQ(library->searchText(), QString());
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_FALSE(library->searchActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { harness.settle(); return atTop(); }, 30000)) << "the week list came back scrolled";
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// Walks one window through four states in turn: the week list, a search with hits, a search with
// none, and the error banner. The states build on one another, so their order matters.
TEST_F(LibraryViewQmlTest, AWeekWithTodayAndYesterdaySearchAndBanners)
{
    const QString minutes = QStringLiteral("## Resumen\n- Cerramos el presupuesto del trimestre con el cliente.\n"
                                           "\n## Tareas\n- [ ] Enviar la propuesta — Ana\n");
    put(QStringLiteral("a"), QDateTime(QDate(2026, 2, 11), QTime(9, 30)), minutes, QStringLiteral("Revisión semanal"));
    put(QStringLiteral("b"), QDateTime(QDate(2026, 2, 11), QTime(12, 0)), minutes);
    put(QStringLiteral("c"), QDateTime(QDate(2026, 2, 10), QTime(16, 15)), minutes, QStringLiteral("Revisión semanal"));
    // The only meeting outside the current week. It stays behind the button that loads the
    // previous week, which is why that button counts 1.
    put(QStringLiteral("d"), QDateTime(QDate(2026, 2, 3), QTime(11, 0)), minutes);
    auto* library = show();
    ASSERT_TRUE(library);
    library->appear();
    harness.settle();
    QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Hoy · miércoles, 11 de febrero")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Ayer · martes, 10 de febrero")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Revisión semanal")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Cargar semana anterior · 1")));
    harness.grab(QStringLiteral("library-week"));

    // One spy serves both searches, since each wait asks for a further emission and is not
    // satisfied by the one before.
    QSignalSpy finished(library, &LibraryViewModel::searchFinished);
    library->setSearchText(QStringLiteral("presupuesto"));
    ASSERT_TRUE(finished.wait(30000));
    harness.settle();
    shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Resultados")));
    // The to-do entry belongs to the normal sidebar, so its absence shows that the results
    // replaced that list and were not added to it.
    EXPECT_FALSE(shown.contains(QStringLiteral("Pendientes")));
    harness.grab(QStringLiteral("library-search"));

    // A word found in none of the stored meetings, so the search finishes with no hit and the
    // message must appear in place of the results.
    library->setSearchText(QStringLiteral("zanahoria"));
    ASSERT_TRUE(finished.wait(30000));
    harness.settle();
    EXPECT_TRUE(texts().contains(QStringLiteral("Ninguna reunión menciona eso.")));
    harness.grab(QStringLiteral("library-search-none"));

    // The search is cleared before the error is set, so the banner is grabbed over the ordinary
    // week list.
    library->setSearchText(QString());
    model->setLastError(QStringLiteral("«dos»: Kavu no pudo leer ese archivo. Prueba con un audio m4a, mp3, wav o aiff."));
    harness.settle();
    harness.grab(QStringLiteral("library-error-banner"));
    QQuickItem* close = harness.find(QStringLiteral("closeErrorButton"));
    ASSERT_TRUE(close);
    harness.click(close);
    // The close button has to clear the error in the model; hiding the banner alone would leave
    // the value set and fail here.
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// The calendar's banner goes once the calendar is turned on, and the page
// below takes its place: no empty band stays where it was.
TEST_F(LibraryViewQmlTest, ThePageMovesUpWhenTheCalendarBannerGoes)
{
    put(QStringLiteral("a"), QDateTime(QDate(2026, 2, 11), QTime(9, 30)), QStringLiteral("## Resumen\n- Presupuesto.\n"));
    // Made directly, without show(), because two screens with different properties share this one
    // model: one without a banner for reference and one with it.
    model = makeModel();
    // Gives the page's top edge in window coordinates, or -1 while the page does not exist yet.
    // The waits below rely on that: a value of 0 or more means the page has been created.
    const auto pageTop = [](const QmlHarness& screen) {
        QQuickItem* page = screen.find(QStringLiteral("detailView"));
        return page ? page->mapToScene(QPointF(0, 0)).y() : -1.0;
    };
    // Where the page starts with no banner at all.
    QmlHarness bare;
    ASSERT_TRUE(bare.loadFixed(QStringLiteral("qrc:/kavu/library/LibraryView.qml"),
                               {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())}},
                               QSize(980, 640)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageTop(bare) >= 0; }, 30000));
    bare.settle();
    const qreal top = pageTop(bare);

    // The calendar may be read but is off: its banner shows above the page.
    FakeShellModel shellModel;
    shellModel.meetings = true;
    shellModel.heard = true;
    shellModel.calendarAuthorizedValue = true;
    // Reads the shell model by reference and is handed to the screen as a raw pointer. Declaring
    // shell model, banner and screen in this order makes them go in reverse, the screen first.
    PermissionsBannerViewModel banner(shellModel, *settings, false, {});
    ASSERT_FALSE(banner.isEmpty());
    QmlHarness screen;
    ASSERT_TRUE(screen.loadFixed(QStringLiteral("qrc:/kavu/library/LibraryView.qml"),
                                 {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())},
                                  {QStringLiteral("bannerModel"), QVariant::fromValue<QObject*>(&banner)}},
                                 QSize(980, 640)))
        << screen.warnings().join(u'\n').toStdString();
    // Over 40 pixels of shift is taken as the banner having taken up its place, so a small layout
    // difference does not pass for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageTop(screen) > top + 40; }, 30000)) << "the banner never showed";
    screen.settle();
    // Measured after settling, because this exact position is what the page must return to at the
    // end.
    const qreal withBanner = pageTop(screen);
    screen.grab(QStringLiteral("library-calendar-banner"));

    // Turned on from the settings: the banner has nothing left to say.
    shellModel.calendarOn = true;
    // The field alone announces nothing here: update() follows the change both times, and the
    // banner's state is asserted right after it, before the event loop turns.
    shellModel.update();
    ASSERT_TRUE(banner.isEmpty());
    // Compared exactly with the position in the screen that never had a banner, so leftover
    // spacing of a single pixel would keep this from passing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageTop(screen) == top; }, 30000))
        << "the page kept the banner's place: it starts at " << pageTop(screen) << ", not " << top;
    screen.grab(QStringLiteral("library-calendar-banner-gone"));

    // Turned off again, the banner comes back above the page.
    shellModel.calendarOn = false;
    shellModel.update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageTop(screen) == withBanner; }, 30000))
        << "the page starts at " << pageTop(screen) << ", not below the banner at " << withBanner;
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

// Uses a running count of transcript decodes to show that loading and listing meetings leaves
// their segments unread. Adding a reader of segments to the startup path makes the count go up and
// fails it.
TEST_F(LibraryViewQmlTest, TheFirstScreenDecodesOnlyTheMeetingItOpens)
{
    const QString minutes = QStringLiteral("## Resumen\n- Cerramos el presupuesto.\n\n## Tareas\n- [ ] Enviar la propuesta — Ana\n");
    const std::vector<TranscriptSegment> talk = {
        {Speaker::me(), 0, 2, QStringLiteral("Cerramos el presupuesto.")},
        {Speaker::person(1), 2, 4, QStringLiteral("Envío la propuesta mañana.")},
        {Speaker::person(2), 4, 6, QStringLiteral("Vale.")},
    };
    put(QStringLiteral("a"), QDateTime(QDate(2026, 2, 11), QTime(9, 30)), minutes, QStringLiteral("Revisión"), talk);
    put(QStringLiteral("b"), QDateTime(QDate(2026, 2, 10), QTime(12, 0)), minutes, std::nullopt, talk);
    put(QStringLiteral("c"), QDateTime(QDate(2026, 2, 3), QTime(16, 15)), std::nullopt, std::nullopt, talk);
    // Taken as a starting point after the files are written, so only the decodes that follow
    // matter, whatever ran earlier in the process.
    const std::size_t before = Transcript::decodeCount();
    auto* library = show();
    ASSERT_TRUE(library);
    library->appear();
    harness.settle();
    EXPECT_TRUE(texts().contains(QStringLiteral("Revisión")));

    // Loading the store, the model's start and the sidebar's rows read no
    // segment: only the meeting the window opens on, the newest, is decoded,
    // once, for its page; the others are as they were read from their files.
    EXPECT_EQ(library->property("selection").toString(), QStringLiteral("a"));
    EXPECT_EQ(Transcript::decodeCount(), before + 1);
    ASSERT_EQ(model->store().meetings().size(), 3u);
    for (const Meeting& meeting : model->store().meetings()) {
        // Size and the undecoded flag can be read without decoding. The count checked after the
        // loop depends on that: had they decoded the two others, it would exceed the starting
        // value by more than 2.
        EXPECT_EQ(meeting.transcript.size(), talk.size()) << meeting.id.toStdString();
        EXPECT_EQ(meeting.transcript.isUndecoded(), meeting.id != u"a") << meeting.id.toStdString();
    }
    // Asking for the segments is what decodes. The last meeting in the store is still undecoded
    // here, so this one call takes the count from 1 to 2 above the start, and the content must
    // match what was written.
    EXPECT_EQ(model->store().meetings().back().transcript.segments(), talk);
    EXPECT_EQ(Transcript::decodeCount(), before + 2);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

TEST_F(LibraryViewQmlTest, RenamingFromTheRowMenuEditsTheTitleWithoutWarnings)
{
    put(QStringLiteral("a"), kNow.addSecs(-7200), QStringLiteral("## Resumen\n- Uno\n"), QStringLiteral("Primera"));
    put(QStringLiteral("b"), kNow.addSecs(-3600), QStringLiteral("## Resumen\n- Dos\n"), QStringLiteral("Segunda"));
    LibraryViewModel* library = show();
    ASSERT_TRUE(library);
    library->appear();
    harness.settle();
    // A meeting not shown yet, then the one shown, then another.
    for (const char* id : {"a", "a", "b"}) {
        SCOPED_TRACE(id);
        library->renameMeeting(QString::fromUtf8(id));
        harness.settle();
        QQuickItem* field = harness.find(QStringLiteral("titleField"));
        ASSERT_TRUE(field);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible() && field->hasActiveFocus(); }, 30000));
        // The request must be used up before typing. The second pass asks for the same id as the
        // first, and a request left standing would look unchanged then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return library->renameRequestValue() == QString(); }, 30000));
        // Selects the old title so that the typed text replaces it; otherwise the new characters
        // would be added to the name already there.
        QTest::keyClick(harness.window(), Qt::Key_A, Qt::ControlModifier);
        // Each character travels as the event's text, with no real key code, so the outcome does
        // not depend on a keyboard layout.
        for (const QChar c : QStringLiteral("Nueva %1").arg(QString::fromUtf8(id)))
            QTest::sendKeyEvent(QTest::Click, harness.window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(harness.window(), Qt::Key_Return);
        harness.settle();
        EXPECT_FALSE(field->isVisible());
        // Read from the store and not from the field, which shows that Return saved the name and
        // did not merely close the editor.
        EXPECT_EQ(model->store().meeting(QString::fromUtf8(id))->customTitle, QStringLiteral("Nueva %1").arg(QString::fromUtf8(id)));
    }
    harness.grab(QStringLiteral("library-renamed"));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// Two meetings with the same title form a series whose key is the title in lower case. The test
// follows the buttons from the series page to the brief, to a meeting and to its follow-up, and a
// step works only if the one before it arrived.
TEST_F(LibraryViewQmlTest, SeriesBriefAndFollowUpOpenTheirPages)
{
    put(QStringLiteral("w1"), kNow.addDays(-14), QStringLiteral("## Tareas\n- [ ] Enviar informe — Ana"), QStringLiteral("Semanal"));
    put(QStringLiteral("w2"), kNow.addDays(-7), QStringLiteral("## Tareas\n- [ ] Revisar — Yo"), QStringLiteral("Semanal"));
    LibraryViewModel* library = show();
    ASSERT_TRUE(library);

    library->setSelection(QStringLiteral("series:semanal"));
    harness.settle();
    QQuickItem* series = harness.find(QStringLiteral("seriesView"));
    ASSERT_TRUE(series && series->isVisible());
    EXPECT_EQ(harness.find(QStringLiteral("seriesTitle"))->property("text").toString(), QStringLiteral("Semanal"));

    // The series page's brief button leads to the brief; both are derived on a worker.
    const auto shows = [&](const char* name) {
        // Finds the item afresh on each poll, because it may not exist until the worker's result
        // has come in.
        return QTest::qWaitFor([&] {
            QQuickItem* item = harness.find(QString::fromLatin1(name));
            return item && item->isVisible();
        }, 30000);
    };
    ASSERT_TRUE(shows("briefButton"));
    harness.click(harness.find(QStringLiteral("briefButton")));
    harness.settle();
    EXPECT_EQ(library->selectionValue(), QStringLiteral("brief:semanal"));
    ASSERT_TRUE(harness.find(QStringLiteral("briefView")));
    EXPECT_TRUE(shows("briefTitle"));

    // The meeting page's follow-up button opens the sheet for that meeting.
    harness.click(harness.find(QStringLiteral("previousMeetingButton")));
    harness.settle();
    // Of the two meetings, 14 and 7 days back, the brief's button must lead to the later one.
    EXPECT_EQ(library->selectionValue(), QStringLiteral("w2"));
    QQuickItem* followUp = harness.find(QStringLiteral("followUpButton"));
    ASSERT_TRUE(followUp);
    harness.click(followUp);
    harness.settle();
    // Searched from the window's content item, so the sheet is found even if it is not placed
    // below the view's root.
    QQuickItem* sheet = harness.find(QStringLiteral("followUpView"), harness.window()->contentItem());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->property("meetingID").toString(), QStringLiteral("w2"));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

TEST_F(LibraryViewQmlTest, TheRowMenuShowsEveryItemWhole)
{
    put(QStringLiteral("m1"), kNow.addDays(-1), QStringLiteral("## Resumen\nNada."), QStringLiteral("Revisión del menú"));
    ASSERT_TRUE(show());
    // Made when it first opens, by a right click on the row.
    EXPECT_EQ(harness.root()->findChild<QObject*>(QStringLiteral("rowMenu")), nullptr);
    // Held in a std::function because the lambda has to call itself by name. It searches depth
    // first and returns the first visible item with exactly this title, or null.
    const std::function<QQuickItem*(QQuickItem*)> titled = [&](QQuickItem* under) -> QQuickItem* {
        for (QQuickItem* child : under->childItems()) {
            if (child->isVisible() && child->property("text").toString() == QStringLiteral("Revisión del menú"))
                return child;
            if (QQuickItem* found = titled(child))
                return found;
        }
        return nullptr;
    };
    // Limited to the sidebar because the open meeting's page can show the same title, and a right
    // click there would not reach the row.
    QQuickItem* row = titled(harness.find(QStringLiteral("sidebarList")));
    ASSERT_TRUE(row);
    // Mouse events take window coordinates, so the centre of the row is mapped out of the row's
    // own system first.
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier,
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    harness.settle();
    QObject* menu = harness.root()->findChild<QObject*>(QStringLiteral("rowMenu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->property("meetingID").toString(), QStringLiteral("m1"));
    ASSERT_TRUE(menu->property("visible").toBool());
    const int count = menu->property("count").toInt();
    // Guards the loop: with an empty menu it would check nothing and pass.
    ASSERT_GE(count, 4);
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        ASSERT_TRUE(item);
        const QString text = item->property("text").toString();
        // Entries without text, such as separators, have no label that could be cut.
        if (text.isEmpty())
            continue;
        // The implicit width is what the label needs, the width what it got. Half a pixel is
        // allowed for rounding: 180.4 in 180 passes, 181 in 180 does not.
        EXPECT_LE(item->implicitWidth(), item->width() + 0.5) << text.toStdString() << " is cut";
    }
    harness.grab(QStringLiteral("library-row-menu"));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// Runs the same sequence once in Spanish and once in English: idle, recording, idle again. The
// pointer stays still after the first move, so a tooltip fixed at the moment it opened would fail.
TEST_F(LibraryViewQmlTest, TheRecordButtonsTooltipFollowsItsStateInBothLanguages)
{
    struct Case {
        AppLanguage::Value language;
        QString idleLabel, idleTip, recordingLabel, recordingTip;
    };
    const Case cases[] = {
        {AppLanguage::spanish, u"Grabar ahora"_s, u"Grabar una reunión ahora (Mayús+Ctrl+R)"_s, u"Detener y resumir"_s,
         u"Detener la grabación y hacer el resumen (Mayús+Ctrl+R)"_s},
        {AppLanguage::english, u"Record now"_s, u"Record a meeting now (Shift+Ctrl+R)"_s, u"Stop and summarize"_s,
         u"Stop recording and write the summary (Shift+Ctrl+R)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idleLabel.toStdString());
        // Set before the model and the view are made, so both are built in this language. The
        // screen is local to the pass and is gone before the next one replaces the model.
        AppLanguage::setCurrent(c.language);
        model = makeModel();
        QmlHarness screen;
        // Done on this screen's own engine and ahead of the load, so that what it registers is
        // there when the view is created.
        registerShellQml(screen.engine());
        ASSERT_TRUE(screen.loadFixed(u"qrc:/kavu/library/LibraryView.qml"_s,
                                     {{u"appModel"_s, QVariant::fromValue<QObject*>(model.get())}}, QSize(980, 640)))
            << screen.warnings().join(u'\n').toStdString();
        QQuickItem* button = screen.find(u"recordButton"_s);
        ASSERT_TRUE(button);
        // The offscreen platform turns hover effects off; a desktop has them.
        button->setProperty("hoverEnabled", true);
        // The tooltip the pointer brings up, as drawn.
        const QQmlProperty tip(button, u"ToolTip.toolTip"_s, qmlContext(button));
        // The attached property is resolved by name through the button's QML context; if that
        // context does not know ToolTip, the property is invalid and the test stops here.
        ASSERT_TRUE(tip.isValid());
        // An absent or hidden tooltip reads as an empty string, so the wait below for a non-empty
        // text is also a wait for it to be visible.
        const auto shownTip = [&] {
            auto* popup = tip.read().value<QObject*>();
            return popup && popup->property("visible").toBool() ? popup->property("text").toString() : QString();
        };
        QTest::mouseMove(screen.window(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shownTip().isEmpty(); }, 30000));
        EXPECT_EQ(button->property("text").toString(), c.idleLabel);
        EXPECT_EQ(shownTip(), c.idleTip);

        // A recording starts while the pointer rests on the button.
        model->setRecording(u"m1"_s, kNow);
        screen.settle();
        EXPECT_EQ(button->property("text").toString(), c.recordingLabel);
        EXPECT_EQ(shownTip(), c.recordingTip);
        screen.grab(u"library-record-tooltip-recording"_s);
        // Both values are cleared together, which returns the button to its idle state.
        model->setRecording(std::nullopt, std::nullopt);
        screen.settle();
        EXPECT_EQ(shownTip(), c.idleTip);
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
    }
    // The language is shared by the whole process, and the other tests here expect Spanish texts.
    AppLanguage::setCurrent(AppLanguage::spanish);
}

// Follows the page made ahead through its life: not begun too early, made hidden for the newest
// meeting, dropped, and not repeated later. The transcript's decoded state serves as lasting
// evidence, since the view model's property is empty both before and after.
TEST_F(LibraryViewQmlTest, AWindowOpenedElsewhereMakesOneMeetingPageAheadAndDropsIt)
{
    const QString minutes = QStringLiteral("## Resumen\n- Cerramos el presupuesto.\n\n## Tareas\n- [ ] Enviar la propuesta — Ana\n");
    const std::vector<TranscriptSegment> talk = {
        {Speaker::me(), 0, 2, QStringLiteral("Cerramos el presupuesto.")},
        {Speaker::person(1), 2, 4, QStringLiteral("Envío la propuesta mañana.")},
    };
    put(QStringLiteral("old"), kNow.addDays(-8), minutes, QStringLiteral("Anterior"), talk);
    put(QStringLiteral("new"), kNow.addDays(-1), minutes, QStringLiteral("Revisión"), talk);
    const QString file = dataFolder + QStringLiteral("/meetings/new/meeting.json");
    // Remembered so that the end of the test can tell whether preparing the page saved the
    // meeting's file again.
    const QDateTime written = QFileInfo(file).lastModified();
    // Tells whether a meeting's transcript has been read in the store; an id that is not there
    // gives false as well.
    const auto decoded = [&](const QString& id) {
        const auto& all = model->store().meetings();
        const auto found = std::ranges::find(all, id, &Meeting::id);
        return found != all.end() && !found->transcript.isUndecoded();
    };

    // Opened on the to-do list, as from a reminder: a while after the
    // window appeared (not in the turns of its first frames), the newest
    // meeting's page is made off screen (its transcript read for it), never
    // shown, then dropped.
    LibraryWindow::pendingShow = LibraryWindow::ShowRequest{std::nullopt, std::nullopt, true};
    // Started before the window exists, so it includes the loading time. The measured time can
    // only be longer than the window's own wait, which keeps a lower bound valid on a slow
    // machine.
    QElapsedTimer sinceShown;
    sinceShown.start();
    LibraryViewModel* library = show();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->selectionValue(), QStringLiteral("pendientes"));
    auto* ahead = harness.root()->findChild<QQuickItem*>(QStringLiteral("meetingPageAhead"));
    ASSERT_TRUE(ahead);
    // Begun already only if the window took that long to show (a coarse
    // timer may fire up to 5 % early).
    if (!library->meetingPageAhead().isEmpty() || decoded(QStringLiteral("new"))) {
        // Either the page is being made now or it was made and dropped during show(), which the
        // decoded transcript gives away. The moment itself was missed, so only the total time can
        // be checked: 1000 ms less 5 % is 950.
        EXPECT_GE(sinceShown.elapsed(), 950);
    } else {
        qint64 begunAt = -1;
        QString begunWith;
        const QMetaObject::Connection watch =
            QObject::connect(library, &LibraryViewModel::meetingPageAheadChanged, library, [&] {
                // The signal also fires when the value becomes empty again, so only the first
                // non-empty value is kept. Time and id are recorded here because the page may
                // already be dropped by the time the wait looks.
                if (begunAt < 0 && !library->meetingPageAhead().isEmpty()) {
                    begunAt = sinceShown.elapsed();
                    begunWith = library->meetingPageAhead();
                }
            });
        const bool begun = QTest::qWaitFor([&] { return begunAt >= 0; }, 30000);
        // The handler writes to variables of this block, so it is disconnected before they go out
        // of scope, and before the assertion, which could leave the test early.
        QObject::disconnect(watch);
        ASSERT_TRUE(begun);
        EXPECT_EQ(begunWith, QStringLiteral("new"));
        EXPECT_GE(begunAt, 950);
    }
    EXPECT_FALSE(ahead->isVisible());
    harness.grab(QStringLiteral("library-tasks-while-a-page-is-made-ahead"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->meetingPageAhead().isEmpty(); }, 30000));
    // The decoded flag outlives the dropped page, so it still shows which transcript was read: the
    // newest meeting's, and not the older one's.
    EXPECT_TRUE(decoded(QStringLiteral("new")));
    EXPECT_FALSE(decoded(QStringLiteral("old")));
    // The item may be destroyed a little after the id is cleared, so its disappearance is awaited
    // separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ahead->property("item").value<QObject*>() == nullptr; }, 30000));
    EXPECT_EQ(library->selectionValue(), QStringLiteral("pendientes"));
    EXPECT_EQ(library->detailKind(), QStringLiteral("tasks"));
    // Making it wrote nothing.
    harness.settle();
    EXPECT_EQ(QFileInfo(file).lastModified(), written);

    // The page a click then makes is the real one; no other is made ahead,
    // in this window or another of the same engine.
    library->setSelectionValue(QStringLiteral("old"));
    harness.settle();
    QQuickItem* detail = harness.find(QStringLiteral("detailView"));
    ASSERT_TRUE(detail);
    // The visible page is the item inside detailView, apart from the holder used for the page made
    // ahead, so this confirms that the click's page is the shown one.
    auto* page = detail->property("item").value<QQuickItem*>();
    ASSERT_TRUE(page && page->isVisible());
    EXPECT_EQ(page->property("meetingID").toString(), QStringLiteral("old"));
    EXPECT_TRUE(library->meetingPageAhead().isEmpty());
    harness.grab(QStringLiteral("library-meeting-after-a-page-made-ahead"));
    // Set again because the second window needs a request of its own to open on the to-do list,
    // the condition under which the first one made a page ahead.
    LibraryWindow::pendingShow = LibraryWindow::ShowRequest{std::nullopt, std::nullopt, true};
    QQmlComponent second(&harness.engine(), QUrl(QStringLiteral("qrc:/kavu/library/LibraryView.qml")));
    // Owned here and destroyed by the reset below, before the warnings are checked, so complaints
    // raised while it is torn down count too.
    std::unique_ptr<QObject> other(second.createWithInitialProperties(
        {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())}}));
    ASSERT_TRUE(other) << second.errorString().toStdString();
    auto* otherLibrary = other->property("viewModel").value<LibraryViewModel*>();
    ASSERT_TRUE(otherLibrary);
    EXPECT_EQ(otherLibrary->selectionValue(), QStringLiteral("pendientes"));
    EXPECT_TRUE(otherLibrary->meetingPageAhead().isEmpty());
    other.reset();
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// The opposite case: with no pending request the window opens on the newest meeting, whose page is
// therefore made for showing, and the holder for a page made ahead exists but stays empty.
TEST_F(LibraryViewQmlTest, AWindowOpenedOnAMeetingMakesNoPageAhead)
{
    put(QStringLiteral("m1"), kNow.addDays(-1), QStringLiteral("## Resumen\nNada."), QStringLiteral("Revisión"));
    LibraryViewModel* library = show();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->selectionValue(), QStringLiteral("m1"));
    EXPECT_TRUE(library->meetingPageAhead().isEmpty());
    auto* ahead = harness.root()->findChild<QQuickItem*>(QStringLiteral("meetingPageAhead"));
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->property("item").value<QObject*>(), nullptr);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}
