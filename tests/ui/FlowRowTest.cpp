// The wrapping row: its arrangement, size and placement as tables, and the
// same rules on real items in QML, loaded offscreen with no warning.
#include "QmlHarness.h"
#include "ui/library/AskAllViewModel.h"
#include "ui/library/FlowRow.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

// Stands for a width without limit, so a row given this width does not wrap.
constexpr qreal inf = std::numeric_limits<qreal>::infinity();

using Rows = std::vector<FlowRow::Row>;

// Gives the children one shared height, 20 unless told otherwise, so the expected row heights
// below are 20 wherever this helper is used with its default.
std::vector<QSizeF> widths(std::initializer_list<qreal> ws, qreal height = 20)
{
    std::vector<QSizeF> sizes;
    for (qreal w : ws)
        sizes.emplace_back(w, height);
    return sizes;
}

} // namespace

// A row's width is its children's widths plus 6 between neighbours, and its height is that of the
// tallest child. Three children of 40 need 40+6+40+6+40 = 132, so a width of 132 holds them. At
// 131 the third starts a second row and the first row keeps 40+6+40 = 86. A child that is too wide
// gets its own row, but no empty row is put before it.
TEST(FlowRow, Arrangement)
{
    const struct {
        const char* name;
        std::vector<QSizeF> sizes;
        qreal width;
        // Expected rows in reading order: the indices into sizes, then the row's width and height.
        Rows rows;
    } cases[] = {
        {"no children", {}, 100, {}},
        {"three of 40 end exactly at 132", widths({40, 40, 40}), 132, {{{0, 1, 2}, 132, 20}}},
        {"at 131 the third starts a row", widths({40, 40, 40}), 131, {{{0, 1}, 86, 20}, {{2}, 40, 20}}},
        {"a child wider than the row sits alone", widths({30, 200, 30}), 100,
         {{{0}, 30, 20}, {{1}, 200, 20}, {{2}, 30, 20}}},
        {"a wide first child is not pushed down", widths({200, 30}), 100, {{{0}, 200, 20}, {{1}, 30, 20}}},
        {"mixed heights: the tallest is the row's", {{40, 10}, {40, 30}, {40, 18}}, 90,
         {{{0, 1}, 86, 30}, {{2}, 40, 18}}},
        {"no width: one row", widths({40, 40, 40, 400}), inf, {{{0, 1, 2, 3}, 538, 20}}},
        {"zero width: one child a row", widths({10, 10}), 0, {{{0}, 10, 20}, {{1}, 10, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = FlowRow::arrange(c.sizes, c.width, 6);
        // The loop below indexes the expected rows by the actual count, so a differing count has
        // to end the test here.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].indices, c.rows[i].indices) << "row " << i;
            EXPECT_DOUBLE_EQ(rows[i].width, c.rows[i].width) << "row " << i;
            EXPECT_DOUBLE_EQ(rows[i].height, c.rows[i].height) << "row " << i;
        }
    }
}

// A width that is given comes back unchanged, even with no children or with a child of 200 in a
// width of 100. Without one, the size is as wide as the single row. The height is the rows'
// heights plus 6 between rows: at 131 the third child drops to a second row of 12, giving 20+6+12
// = 38.
TEST(FlowRow, SizeThatFits)
{
    const struct {
        const char* name;
        std::vector<QSizeF> sizes;
        // An absent width differs from an infinite one: both give one row, but the first reports
        // the row's own width and the second reports infinity.
        std::optional<qreal> width;
        QSizeF size;
    } cases[] = {
        {"no children, a width", {}, 120, {120, 0}},
        {"no children, no width", {}, std::nullopt, {0, 0}},
        {"one row at 132", widths({40, 40, 40}), 132, {132, 20}},
        {"two rows at 131", {{40, 20}, {40, 20}, {40, 12}}, 131, {131, 20 + 6 + 12}},
        {"no width: the one row's exact width", widths({40, 40, 40}), std::nullopt, {132, 20}},
        {"infinite width is reported as given", widths({40, 40}), inf, {inf, 20}},
        {"a child wider than the width", widths({200, 30}), 100, {100, 20 + 6 + 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF size = FlowRow::sizeThatFits(c.sizes, c.width, 6);
        EXPECT_EQ(size.width(), c.size.width());
        EXPECT_DOUBLE_EQ(size.height(), c.size.height());
    }
}

// Corners come back in the order of the children and start from the bounds' top left corner, not
// from zero. With bounds at (5, 7), the second child lies at 5+40+6 = 51. The third wraps, and its
// top is 7+30+6 = 43, because the first row is as tall as its tallest child.
TEST(FlowRow, Placement)
{
    const struct {
        const char* name;
        std::vector<QSizeF> sizes;
        QRectF bounds;
        std::vector<QPointF> corners;
    } cases[] = {
        {"nothing to place", {}, {0, 0, 100, 0}, {}},
        {"from the bounds' corner, wrapping at 131", {{40, 10}, {40, 30}, {40, 20}}, {5, 7, 131, 100},
         {{5, 7}, {51, 7}, {5, 43}}},
        {"tops level in a row of mixed heights", {{20, 8}, {20, 40}, {20, 16}}, {0, 0, 200, 40},
         {{0, 0}, {26, 0}, {52, 0}}},
        {"a wide child from the left edge, overflowing", widths({30, 200, 30}), {0, 0, 100, 72},
         {{0, 0}, {0, 26}, {0, 52}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole vectors also checks that there is one corner for each child.
        EXPECT_EQ(FlowRow::place(c.sizes, c.bounds, 6), c.corners);
    }
}

// The item on the screen: children keep their own sizes, wrap with the
// width granted, and without a width lie on one row.
TEST(FlowRow, InQml)
{
    // Comes before the component is compiled, because the imports in the QML text are resolved at
    // that point.
    registerAskAllQml();
    test::QmlHarness harness;
    QQmlComponent component(&harness.engine());
    // The array model makes its children through a Repeater, while the second FlowRow declares
    // them directly, so both ways of adding children are covered. The URL gives the inline text a
    // name for error messages.
    component.setData(R"(
        import QtQuick
        import Kavu.Library
        Item {
            width: 300; height: 200
            property alias row: row
            property alias free: free
            FlowRow {
                id: row
                objectName: "row"
                width: 132
                spacing: 6
                Repeater {
                    model: [[40, 10], [40, 30], [40, 20]]
                    delegate: Rectangle { implicitWidth: modelData[0]; implicitHeight: modelData[1] }
                }
            }
            FlowRow {
                id: free
                y: 100
                spacing: 6
                Rectangle { implicitWidth: 40; implicitHeight: 10 }
                Rectangle { implicitWidth: 70; implicitHeight: 14; visible: false }
                Rectangle { implicitWidth: 90; implicitHeight: 12 }
            }
        }
    )"_ba, QUrl(u"qrc:/flowrow-test.qml"_s));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* row = qobject_cast<QQuickItem*>(root->property("row").value<QObject*>());
    auto* free = qobject_cast<QQuickItem*>(root->property("free").value<QObject*>());
    ASSERT_TRUE(row && free);

    // The Repeater is itself an item among the row's children, so it is left out along with hidden
    // children. What remains is compared as position and size within the row.
    const auto shapes = [](QQuickItem* flow) {
        std::vector<QRectF> out;
        for (QQuickItem* child : flow->childItems())
            if (!child->inherits("QQuickRepeater") && child->isVisible())
                out.emplace_back(child->position(), child->size());
        return out;
    };
    // Layout runs in the window's polish pass, before each frame.
    QQuickWindow window;
    // Items are polished only as part of a window's scene. This sets the visual parent, while the
    // unique_ptr still owns the root.
    qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
    window.resize(320, 220);
    window.show();
    // A frame has been drawn, so the polish before it has laid the rows out;
    // a busy machine only makes it come later.
    const auto frame = [&] {
        // The spy exists before the update is requested, so the swap it waits for cannot slip past
        // unseen.
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        ASSERT_TRUE(swapped.wait(30000));
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    frame();

    // At 132 the three fit exactly, at x = 0, 46 and 92, and the implicit height is the tallest
    // child's 30.
    EXPECT_EQ(shapes(row), (std::vector<QRectF>{{0, 0, 40, 10}, {46, 0, 40, 30}, {92, 0, 40, 20}}));
    EXPECT_EQ(row->implicitHeight(), 30);
    row->setWidth(131);
    frame();
    // One pixel less sends the third child down to y = 30+6 = 36.
    EXPECT_EQ(shapes(row), (std::vector<QRectF>{{0, 0, 40, 10}, {46, 0, 40, 30}, {0, 36, 40, 20}}));
    EXPECT_EQ(row->implicitHeight(), 30 + 6 + 20);

    // No width of its own: one row, as wide as that row; hidden children take no place.
    EXPECT_EQ(shapes(free), (std::vector<QRectF>{{0, 0, 40, 10}, {46, 0, 90, 12}}));
    // 40+6+90 = 136. Had the hidden child of 70 counted, it would be 212. With no width set, the
    // item's width follows its implicit width.
    EXPECT_EQ(free->implicitWidth(), 136);
    EXPECT_EQ(free->width(), 136);
    EXPECT_EQ(free->implicitHeight(), 12);
    // Checked last, so warnings from loading, the first layout and the relayout all count.
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}
