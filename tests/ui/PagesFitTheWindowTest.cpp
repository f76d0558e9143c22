// Every page of the library window, at the window's default and minimum
// sizes, with the long titles recordings get: no visible item reaches past
// the window's right edge. Images of each page are written for review.
#include "support/LibraryQmlFixture.h"

#include "ui/library/LibraryViewModel.h"

#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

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

class PagesFitTheWindowTest : public LibraryQmlFixture, public ::testing::WithParamInterface<QSize> {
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

} // namespace
