// Every page of the library window, at the window's default and minimum
// sizes, with the long titles recordings get: no visible item reaches past
// the window's right edge; and the series page at the minimum size, under a
// banner, in both languages: every part of it can be brought into sight.
// Images of each page are written for review.
#include "support/LibraryQmlFixture.h"

#include "ui/library/LibraryViewModel.h"

#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"
#include "shell/FakeShellModel.h"
#include "shell/PermissionsBannerViewModel.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 30));

const QString longTitle = u"Grabación manual · 14 de dic de 2026, 12:09"_s;
const QString longerTitle =
    u"Revisión trimestral del presupuesto de infraestructura con el equipo de operaciones y finanzas"_s;

const QString minutes = uR"(Repaso largo del plan con el equipo, con una frase que ocupa bastante más de una línea a este ancho de ventana para ver que se ajusta.

## Acuerdos
- Lanzar el martes con la versión beta y una nota larga que debe ajustarse al ancho de la página sin cortarse
- Ver https://ejemplo.org/una/direccion/muy/larga/que/no/tiene/espacios/donde/partirse/para/nada

## Tareas
- [ ] Mandar el contrato revisado al proveedor de servicios en la nube antes del viernes — Marta
- [ ] Revisar precios — Yo
)"_s;

// A visible item that draws something and whose right edge lies past the
// window's width, described by its type, object name, text and parent.
QStringList overflowing(QQuickItem* item, qreal windowWidth)
{
    QStringList out;
    if (!item->isVisible() || item->opacity() <= 0.0)
        return out;
    // Only what draws counts (texts, images, shapes); containers and
    // layouts draw nothing, and what they hold is checked on its own.
    if (item->width() > 0 && item->height() > 0 && item->flags().testFlag(QQuickItem::ItemHasContents)) {
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (box.right() > windowWidth + 0.5) {
            QQuickItem* parent = item->parentItem();
            out << u"%1 '%2' '%3' in %4 '%5' right=%6"_s
                       .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                            item->property("text").toString().left(40),
                            parent ? QString::fromLatin1(parent->metaObject()->className()) : QString(),
                            parent ? parent->objectName() : QString())
                       .arg(box.right());
        }
    }
    // A strip that scrolls sideways holds more than it shows by design;
    // the strip itself must fit.
    if (item->inherits("QQuickListView") && item->property("orientation").toInt() == Qt::Horizontal)
        return out;
    for (QQuickItem* child : item->childItems())
        out << overflowing(child, windowWidth);
    return out;
}

struct Page {
    const char* name;
    QString selection;
};

QRectF sceneBox(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// A series page's header: the open to-dos' buttons show their whole
// titles inside the page, and the meeting strip scrolls within it.
void expectSeriesHeaderWhole(QQuickItem* page)
{
    const QRectF pageBox = sceneBox(page);
    for (const char* name : {"archiveButton", "briefButton"}) {
        SCOPED_TRACE(name);
        auto* button = page->findChild<QQuickItem*>(QString::fromLatin1(name));
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible());
        const qreal whole = button->property("implicitContentWidth").toReal()
                            + button->property("leftPadding").toReal() + button->property("rightPadding").toReal();
        EXPECT_GE(button->width(), whole - 0.5);
        EXPECT_LE(sceneBox(button).right(), pageBox.right() + 0.5);
    }
    QQuickItem* strip = page->findChild<QQuickItem*>(u"meetingStrip"_s);
    ASSERT_TRUE(strip);
    EXPECT_LE(sceneBox(strip).right(), pageBox.right() + 0.5);
    // It holds more than it shows: the rest is scrolled to, not cut off.
    EXPECT_GT(strip->property("contentWidth").toReal(), strip->width());
}

class LibraryPagesTest : public LibraryQmlFixture {
protected:
    void SetUp() override { setUpAt(kNow); }

    QString put(const QString& title, MeetingStatus status, const QDateTime& start, bool withMinutes,
                bool named = false)
    {
        MeetingStore store(dataFolder, clock);
        clock.set(start);
        Meeting m = *store.create(u"Zoom"_s);
        m.title = title;
        m.status = status;
        if (named)
            m.customTitle = title;
        if (status != MeetingStatus::recording)
            m.endedAt = start.addSecs(2100);
        if (withMinutes)
            m.summary = minutes;
        if (status == MeetingStatus::failed)
            m.statusDetail = u"No se pudo transcribir: falta el modelo de transcripción y no hay conexión"_s;
        m.notes = u"Notas: preguntar por el presupuesto del año que viene y por la fecha del lanzamiento"_s;
        for (int i = 0; i < 6; ++i) {
            TranscriptSegment s;
            s.speaker = i % 2 ? Speaker::others() : Speaker::me();
            s.start = i * 6.0;
            s.end = i * 6.0 + 5.5;
            s.text = u"Una frase del acta número %1 que es bastante larga para ajustarse a la ventana"_s.arg(i);
            m.transcript.push_back(s);
        }
        store.save(m);
        return m.id;
    }
};

class PagesFitTheWindowTest : public LibraryPagesTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(PagesFitTheWindowTest, NothingReachesPastTheRightEdge)
{
    const QSize size = GetParam();
    const QString done = put(longerTitle, MeetingStatus::done, kNow.addDays(-7), true, true);
    const QString series = put(longerTitle, MeetingStatus::done, kNow.addDays(-1), true, true);
    const QString failed = put(longTitle, MeetingStatus::failed, kNow.addSecs(-3600), false);
    const QString recording = put(longTitle, MeetingStatus::recording, kNow.addSecs(-600), false);
    // Weeks of the series before: its strip holds more cards than fit, and
    // to-dos older than a month bring the archive button beside the brief's.
    for (int week = 6; week <= 12; ++week)
        put(longerTitle, MeetingStatus::done, kNow.addDays(-7 * week), true, true);
    clock.set(kNow);
    model = makeModel();
    model->m_recordingID = recording;
    emit model->recordingIDChanged();
    model->m_liveState = AppModel::LiveState::live;
    emit model->liveStateChanged();

    ASSERT_TRUE(harness.loadFixed(u"qrc:/kavu/library/LibraryView.qml"_s,
                                  {{u"appModel"_s, QVariant::fromValue<QObject*>(model.get())}}, size))
        << harness.warnings().join(u'\n').toStdString();
    auto* library = harness.root()->property("viewModel").value<LibraryViewModel*>();
    ASSERT_TRUE(library);
    harness.settle();
    const QString key = MeetingSeries::seriesKey(longerTitle).value_or(QString());
    ASSERT_FALSE(key.isEmpty());

    const std::vector<Page> pages{
        {"nothing", QString()},
        {"meeting-done", done},
        {"meeting-series", series},
        {"meeting-failed", failed},
        {"meeting-recording", recording},
        {"tasks", u"pendientes"_s},
        {"ask", u"preguntar"_s},
        {"series", u"series:"_s + key},
        {"brief", u"brief:"_s + key},
    };
    const QString suffix = u"-%1x%2"_s.arg(size.width()).arg(size.height());
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        library->setSelectionValue(p.selection);
        harness.settle();
        // The series and brief pages are derived on a worker.
        for (const char* name : {"seriesView", "briefView"}) {
            QQuickItem* page = harness.find(QString::fromLatin1(name));
            QObject* vm = page ? page->property("viewModel").value<QObject*>() : nullptr;
            if (vm) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->property("deriving").toBool(); }, 30000));
            }
        }
        harness.settle();
        // The meeting pages' transcript tab too.
        const QStringList tabs = p.selection == done || p.selection == failed
            ? QStringList{QString(), u"tab-Transcripción"_s}
            : QStringList{QString()};
        for (const QString& tab : tabs) {
            if (!tab.isEmpty()) {
                QQuickItem* button = harness.find(tab);
                ASSERT_TRUE(button);
                harness.click(button);
                harness.settle();
            }
            const QStringList wide = overflowing(harness.window()->contentItem(), size.width());
            EXPECT_TRUE(wide.isEmpty()) << p.name << tab.toStdString() << "\n"
                                        << wide.join(u'\n').toStdString();
            if (QQuickItem* page = harness.find(u"seriesView"_s))
                expectSeriesHeaderWhole(page);
            harness.grab(u"page-"_s + QString::fromLatin1(p.name) + (tab.isEmpty() ? QString() : u"-transcript"_s)
                         + suffix);
        }
    }
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

// The library window's default size and its minimum size.
INSTANTIATE_TEST_SUITE_P(WindowSizes, PagesFitTheWindowTest, ::testing::Values(QSize(980, 640), QSize(760, 480)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// The library window's minimum size.
const QSize kMinimumWindow(760, 480);

// The height the window's File menu bar takes above the library view.
qreal menuBarHeight(QQmlEngine& engine)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick.Controls\nMenuBar { Menu { title: qsTranslate(\"Kavu\", \"Archivo\") } }", QUrl());
    std::unique_ptr<QObject> bar(component.create());
    return bar ? bar->property("implicitHeight").toReal() : -1;
}

// Scrolls every vertical scroller around `item` so that it shows, as a user
// would, and says what still hides it: the window's edges or a clipping
// parent. Empty when the whole item is in sight.
QString hiddenPart(QQuickItem* item, const QQuickWindow& window)
{
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable") || up->property("contentHeight").toReal() <= up->height())
            continue;
        auto* content = up->property("contentItem").value<QQuickItem*>();
        const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal end = up->property("contentHeight").toReal() - up->height();
        qreal y = up->property("contentY").toReal();
        if (box.top() < y)
            y = box.top();
        else if (box.bottom() > y + up->height())
            y = box.bottom() - up->height();
        up->setProperty("contentY", std::clamp(y, 0.0, end));
    }
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (!QRectF(QPointF(0, 0), window.size()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box))
        return u"past the window's edge: %1,%2 %3x%4"_s.arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        const QRectF shown = up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).adjusted(-0.5, -0.5, 0.5, 0.5);
        if (up->clip() && !shown.contains(box))
            return u"clipped by %1 '%2'"_s.arg(QString::fromLatin1(up->metaObject()->className()), up->objectName());
    }
    return {};
}

class SeriesPageAtTheMinimumSizeTest : public LibraryPagesTest,
                                       public ::testing::WithParamInterface<AppLanguage::Value> {
protected:
    void TearDown() override
    {
        AppLanguage::setCurrent(AppLanguage::spanish);
        AppLanguage::installTranslator();
        LibraryPagesTest::TearDown();
    }
};

// The series page at the window's minimum size, under the banner that says
// the other participants are not heard: every part of the page can be
// brought into sight, the question field shows as the page opens, and the
// title keeps its whole text while the clear button can give it room.
TEST_P(SeriesPageAtTheMinimumSizeTest, EverythingCanBeReachedUnderTheSoundBanner)
{
    const AppLanguage::Value language = GetParam();
    AppLanguage::setCurrent(language);
    AppLanguage::installTranslator();
    const QString suffix = language == AppLanguage::english ? u"-en"_s : u"-es"_s;
    // A short title; one that fits only beside the clear button's icon; one
    // that fits nowhere.
    const QStringList titles{u"Revisión semanal"_s, u"Revisión del producto"_s, longerTitle};
    for (const QString& title : titles)
        for (int week = 0; week <= 12; ++week)
            put(title, MeetingStatus::done, kNow.addDays(-7 * week - 1), true, true);
    clock.set(kNow);
    model = makeModel();

    FakeShellModel shellModel;
    shellModel.meetings = true;
    shellModel.heard = false;
    shellModel.calendarOn = true;
    shellModel.calendarAuthorizedValue = true;
    PermissionsBannerViewModel banner(shellModel, *settings, false, {});
    ASSERT_EQ(banner.rows().size(), 1);
    // Made after the banner, so the view goes first.
    QmlHarness screen;
    const qreal bar = menuBarHeight(screen.engine());
    ASSERT_GT(bar, 10);
    const QSize size(kMinimumWindow.width(), kMinimumWindow.height() - int(std::ceil(bar)));
    ASSERT_TRUE(screen.loadFixed(u"qrc:/kavu/library/LibraryView.qml"_s,
                                 {{u"appModel"_s, QVariant::fromValue<QObject*>(model.get())},
                                  {u"bannerModel"_s, QVariant::fromValue<QObject*>(&banner)}},
                                 size))
        << screen.warnings().join(u'\n').toStdString();
    auto* library = screen.root()->property("viewModel").value<LibraryViewModel*>();
    ASSERT_TRUE(library);

    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        library->setSelectionValue(u"series:"_s + MeetingSeries::seriesKey(title).value_or(QString()));
        screen.settle();
        QQuickItem* page = screen.find(u"seriesView"_s);
        ASSERT_TRUE(page);
        QObject* vm = page->property("viewModel").value<QObject*>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->property("deriving").toBool(); }, 30000));
        screen.settle();
        QQuickItem* shownBanner = screen.find(u"permissionsBanner"_s);
        ASSERT_TRUE(shownBanner && shownBanner->isVisible() && shownBanner->height() > 40);

        // The question field has the keyboard focus: it shows as the page opens.
        for (const char* name : {"questionField", "sendButton"}) {
            QQuickItem* item = screen.find(QString::fromLatin1(name));
            ASSERT_TRUE(item && item->isVisible()) << name;
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_LE(box.bottom(), size.height() + 0.5) << name;
        }
        screen.grab(u"series-minimum-size-"_s + QString::number(titles.indexOf(title)) + suffix);

        // A few lines of the conversation show at once.
        QQuickItem* conversation = screen.find(u"messageList"_s);
        ASSERT_TRUE(conversation);
        EXPECT_GE(conversation->height(), 100);

        // The title has the room the clear button's words would take.
        QQuickItem* titleLabel = screen.find(u"seriesTitle"_s);
        QQuickItem* clear = screen.find(u"clearChatButton"_s);
        ASSERT_TRUE(titleLabel && clear);
        const bool iconOnly = clear->property("display").toInt() == 0;
        if (title == titles[0])
            EXPECT_FALSE(iconOnly);
        if (title != longerTitle)
            EXPECT_FALSE(titleLabel->property("truncated").toBool()) << titleLabel->width() << " of "
                                                                      << titleLabel->implicitWidth();
        else
            EXPECT_TRUE(iconOnly);
        EXPECT_TRUE(!titleLabel->property("truncated").toBool() || iconOnly);

        // Every part of the page can be scrolled into sight.
        for (const char* name : {"seriesTitle", "clearChatButton", "addProjectButton", "openCountLink", "countsLine",
                                 "archiveButton", "briefButton", "meetingsFact", "sinceFact", "meetingStrip",
                                 "chatIntro", "suggestion0", "suggestion1", "suggestion2", "chatAccess",
                                 "questionField", "sendButton"}) {
            QQuickItem* item = screen.find(QString::fromLatin1(name));
            ASSERT_TRUE(item) << name;
            EXPECT_TRUE(item->isVisible()) << name;
            const QString hidden = hiddenPart(item, *screen.window());
            EXPECT_TRUE(hidden.isEmpty()) << name << ": " << hidden.toStdString();
        }
        screen.settle();
        screen.grab(u"series-minimum-size-scrolled-"_s + QString::number(titles.indexOf(title)) + suffix);
    }
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, SeriesPageAtTheMinimumSizeTest,
                         ::testing::Values(AppLanguage::spanish, AppLanguage::english),
                         [](const auto& info) { return info.param == AppLanguage::english ? "English" : "Spanish"; });

} // namespace
