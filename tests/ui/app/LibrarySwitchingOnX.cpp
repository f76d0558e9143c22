// The library window under a real X server, clicked faster than a meeting's
// page loads: the clicks are X button events sent to the window from another
// connection, so they queue up in the X server while the interface thread
// builds a page, as a person's clicks do.
#include "support/LibraryQmlFixture.h"

#include "ui/library/LibraryViewModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

// A Wednesday afternoon: Monday to today hold this week's meetings.
const QDateTime kNow(QDate(2026, 2, 11), QTime(15, 0));

// Left clicks at points of one X window, each `gap` after the previous, from
// a connection of their own, as a pointer would send them.
class XClicker {
public:
    XClicker(xcb_window_t window, std::vector<QPoint> points, std::chrono::milliseconds gap)
        : m_window(window), m_points(std::move(points)), m_gap(gap)
    {
    }
    ~XClicker()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    bool done() const { return m_done; }
    bool failed() const { return m_failed; }

private:
    void run()
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            m_failed = true;
            m_done = true;
            xcb_disconnect(connection);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto* geometry = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, m_window, root, 0, 0), nullptr);
        const int originX = geometry ? geometry->dst_x : 0;
        const int originY = geometry ? geometry->dst_y : 0;
        free(geometry);
        xcb_timestamp_t time = 1'000'000;
        for (const QPoint& point : m_points) {
            for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
                xcb_button_press_event_t event{};
                event.response_type = type;
                event.detail = 1; // the left button
                event.time = time;
                event.root = root;
                event.event = m_window;
                event.child = XCB_NONE;
                event.root_x = int16_t(originX + point.x());
                event.root_y = int16_t(originY + point.y());
                event.event_x = int16_t(point.x());
                event.event_y = int16_t(point.y());
                event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
                event.same_screen = 1;
                xcb_send_event(connection, false, m_window,
                               type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
                               reinterpret_cast<const char*>(&event));
                xcb_flush(connection);
                time += 60;
            }
            time += uint32_t(m_gap.count());
            std::this_thread::sleep_for(m_gap);
        }
        xcb_disconnect(connection);
        m_done = true;
    }

    xcb_window_t m_window;
    std::vector<QPoint> m_points;
    std::chrono::milliseconds m_gap;
    std::thread m_thread;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_failed = false;
};

class LibrarySwitchingOnX : public LibraryQmlFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X server";
        setUpAt(kNow);
    }
    void TearDown() override
    {
        if (QGuiApplication::platformName() == u"xcb"_s)
            LibraryQmlFixture::TearDown();
    }

    // A meeting with a transcript of `segments` lines and a few lines of
    // minutes, as a long call leaves.
    void put(const QString& id, const QString& title, const QDateTime& start, int segments, std::mt19937& rng)
    {
        static const char* const words[] = {"presupuesto", "cliente", "entrega", "revisamos", "equipo", "viernes",
                                            "propuesta", "métricas", "campaña", "lanzamiento", "fecha", "demo"};
        std::uniform_int_distribution<int> word(0, int(std::size(words)) - 1);
        std::uniform_int_distribution<int> who(0, 3);
        Meeting m;
        m.id = id;
        m.title = title;
        m.customTitle = title;
        m.appName = u"Zoom"_s;
        m.startedAt = start;
        m.endedAt = start.addSecs(3600);
        m.status = MeetingStatus::done;
        m.summary = u"## Resumen\n- Revisamos el presupuesto.\n\n## Tareas\n- [ ] Enviar la propuesta — Ana\n"_s;
        const double step = 3600.0 / std::max(1, segments);
        for (int i = 0; i < segments; ++i) {
            QStringList line;
            for (int w = 0; w < 14; ++w)
                line << QString::fromUtf8(words[word(rng)]);
            const int speaker = who(rng);
            m.transcript.push_back({speaker == 0 ? Speaker::me() : Speaker::person(speaker), i * step,
                                    i * step + step * 0.9, line.join(u' ')});
        }
        const QString folder = dataFolder + u"/meetings/"_s + id;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + u"/meeting.json"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*m.encode());
    }

    // The item of the sidebar row whose title is `title`, when it is drawn.
    QQuickItem* row(const QString& title) const
    {
        const std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* under) -> QQuickItem* {
            for (QQuickItem* child : under->childItems()) {
                if (child->isVisible() && child->inherits("QQuickItemDelegate")) {
                    const QVariant value = child->property("row");
                    if (value.toMap().value(u"title"_s).toString() == title)
                        return child;
                }
                if (QQuickItem* found = find(child))
                    return found;
            }
            return nullptr;
        };
        return find(harness.find(u"sidebarList"_s));
    }

    // The meeting the detail column's page shows, if a meeting page is there.
    QString shownMeeting() const
    {
        QQuickItem* loader = harness.find(u"detailView"_s);
        QQuickItem* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        return page ? page->property("meetingID").toString() : QString();
    }
};

// Rows clicked faster than each page loads: whatever the order the loads finish in, the row clicked last is the
// one selected and the one whose page is shown.
TEST_F(LibrarySwitchingOnX, TheLastOfQuickClicksOnRowsIsTheMeetingShown)
{
    std::mt19937 rng(7);
    // This week's meetings, long ones, above a large library of older ones.
    QStringList ids;
    for (int i = 0; i < 6; ++i) {
        const QString id = u"semana-%1"_s.arg(i);
        put(id, u"Reunión %1"_s.arg(i), kNow.addSecs(-3600 * (2 + 7 * i)), 6000, rng);
        ids << id;
    }
    for (int i = 0; i < 1000; ++i)
        put(u"antigua-%1"_s.arg(i, 4, 10, QChar(u'0')), u"Antigua %1"_s.arg(i), kNow.addDays(-8 - i), 3, rng);

    model = makeModel();
    ASSERT_TRUE(harness.loadFixed(u"qrc:/kavu/library/LibraryView.qml"_s,
                                  {{u"appModel"_s, QVariant::fromValue<QObject*>(model.get())}}, QSize(1180, 980)))
        << harness.warnings().join(u'\n').toStdString();
    auto* library = harness.root()->property("viewModel").value<LibraryViewModel*>();
    ASSERT_TRUE(library);
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
    // The window opens on the newest meeting.
    ASSERT_TRUE(QTest::qWaitFor([&] { harness.settle(); return shownMeeting() == ids.front(); }, 60000));

    // From the oldest of the week up to the newest but one, so that no click
    // lands on the row already shown.
    const QStringList order = {ids[5], ids[3], ids[4], ids[2], ids[1]};
    std::vector<QPoint> points;
    for (const QString& id : order) {
        QQuickItem* item = row(u"Reunión %1"_s.arg(id.mid(id.indexOf(u'-') + 1)));
        ASSERT_TRUE(item) << id.toStdString() << " has no row on screen";
        points.push_back(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // How long one page takes here: the clicks below come faster, so that
    // they queue up behind a load.
    QElapsedTimer oneLoad;
    oneLoad.start();
    library->setSelectionValue(ids[2]);
    const qint64 loadMs = oneLoad.elapsed();
    RecordProperty("pageLoadMs", int(loadMs));
    std::printf("one page loads in %lld ms\n", static_cast<long long>(loadMs));
    library->setSelectionValue(ids.front());
    ASSERT_TRUE(QTest::qWaitFor([&] { harness.settle(); return shownMeeting() == ids.front(); }, 60000));

    // Half a load apart, at most the quarter second a quick reader takes.
    const auto gap = std::chrono::milliseconds(std::clamp<qint64>(loadMs / 2, 20, 250));
    XClicker clicker(xcb_window_t(harness.window()->winId()), points, gap);
    clicker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicker.done(); }, 60000));
    ASSERT_FALSE(clicker.failed()) << "no connection to the X server";

    // Every click has reached the window once the last row is selected or
    // nothing moves any more; then the last one must have won.
    const QString last = order.back();
    (void)QTest::qWaitFor(
        [&] { harness.settle(); return library->selectionValue() == last && shownMeeting() == last; }, 30000);
    harness.settle();
    EXPECT_EQ(library->selectionValue(), last);
    EXPECT_EQ(shownMeeting(), last);
    QQuickItem* lastRow = row(u"Reunión 1"_s);
    ASSERT_TRUE(lastRow);
    EXPECT_TRUE(lastRow->property("highlighted").toBool());
    for (const QString& id : ids) {
        if (id == last)
            continue;
        QQuickItem* other = row(u"Reunión %1"_s.arg(id.mid(id.indexOf(u'-') + 1)));
        ASSERT_TRUE(other);
        EXPECT_FALSE(other->property("highlighted").toBool()) << id.toStdString() << " is highlighted too";
    }
    harness.grab(u"library-fast-switching"_s);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

} // namespace
