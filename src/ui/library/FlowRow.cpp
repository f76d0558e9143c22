/*
 * Wraps child items into rows. The arithmetic sits in static functions that touch no item: arrange
 * breaks sizes into rows, and both sizeThatFits and place build on it, so height and positions
 * agree for the same width and spacing. On the item side, a change of children, width or spacing
 * only calls polish(), which lets several changes share one layout pass. updatePolish then reads
 * the implicit sizes, sets the item's own implicit size and places the children.
 */
#include "FlowRow.h"

#include <QQmlEngine>

#include <algorithm>
#include <limits>

namespace kavu {

// For example, widths 40, 50 and 30 in width 100 with spacing 10: 40 + 10 + 50 = 100 fits, then
// 100 + 10 + 30 = 140 does not, giving rows {0, 1} and {2}.
std::vector<FlowRow::Row> FlowRow::arrange(const std::vector<QSizeF>& sizes, qreal width, qreal spacing)
{
    std::vector<Row> rows;
    Row current;
    for (int i = 0; i < int(sizes.size()); ++i) {
        const QSizeF size = sizes[size_t(i)];
        if (!current.indices.empty() && current.width + spacing + size.width() > width) {
            rows.push_back(std::move(current));
            // Assigning a whole new Row also gives the moved-from one a defined state again.
            current = Row{{i}, size.width(), size.height()};
            continue;
        }
        current.width = current.indices.empty() ? size.width() : current.width + spacing + size.width();
        current.height = std::max(current.height, size.height());
        current.indices.push_back(i);
    }
    // The last row is still open when the loop ends; without children there is none, and the
    // result is empty.
    if (!current.indices.empty())
        rows.push_back(std::move(current));
    return rows;
}

QSizeF FlowRow::sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<qreal> width, qreal spacing)
{
    // Nothing exceeds an infinite width, so without a proposal no row breaks.
    const std::vector<Row> rows = arrange(sizes, width.value_or(std::numeric_limits<qreal>::infinity()), spacing);
    qreal height = 0;
    qreal widest = 0;
    for (const Row& row : rows) {
        height += row.height;
        widest = std::max(widest, row.width);
    }
    // Spacing goes between rows only: heights 20 and 30 with spacing 10 make 60. The check also
    // keeps the unsigned size() - 1 from wrapping when there are no rows.
    if (!rows.empty())
        height += spacing * qreal(rows.size() - 1);
    return {width.value_or(widest), height};
}

// With the widths from the arrange example, all 20 high, and bounds starting at 0, 0, the corners
// are (0, 0), (50, 0) and (0, 30).
std::vector<QPointF> FlowRow::place(const std::vector<QSizeF>& sizes, const QRectF& bounds, qreal spacing)
{
    std::vector<QPointF> corners(sizes.size());
    qreal y = bounds.top();
    for (const Row& row : arrange(sizes, bounds.width(), spacing)) {
        qreal x = bounds.left();
        for (int index : row.indices) {
            corners[size_t(index)] = {x, y};
            x += sizes[size_t(index)].width() + spacing;
        }
        y += row.height + spacing;
    }
    return corners;
}

FlowRow::FlowRow(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

void FlowRow::setSpacing(qreal spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

std::vector<QQuickItem*> FlowRow::laidOut() const
{
    std::vector<QQuickItem*> children;
    for (QQuickItem* child : childItems()) {
        // A Repeater is a child item but draws nothing; hidden children
        // take no place.
        if (child->inherits("QQuickRepeater") || !child->isVisible())
            continue;
        children.push_back(child);
    }
    return children;
}

// Watches implicit sizes rather than actual ones, because updatePolish sets the actual sizes
// itself. The unique connection keeps a child that is watched twice from being connected twice.
void FlowRow::watch(QQuickItem* child)
{
    for (auto signal : {&QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged,
                        &QQuickItem::visibleChanged})
        connect(child, signal, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void FlowRow::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemChildAddedChange) {
        watch(data.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // A child moved to another parent must no longer trigger layouts here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlowRow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is left out because it results from the layout and does not influence where rows
    // break.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void FlowRow::componentComplete()
{
    QQuickItem::componentComplete();
    polish();
}

void FlowRow::updatePolish()
{
    // One snapshot serves both measuring and placing, so index i means the same child in sizes,
    // corners and children.
    const std::vector<QQuickItem*> children = laidOut();
    std::vector<QSizeF> sizes;
    sizes.reserve(children.size());
    for (QQuickItem* child : children)
        sizes.emplace_back(child->implicitWidth(), child->implicitHeight());

    // The ideal width is the one-row width; the height follows the width
    // granted, or that one row when none is.
    const QSizeF oneRow = sizeThatFits(sizes, std::nullopt, m_spacing);
    // Without an explicit width, width() follows the implicit width that this function sets, so it
    // must not count as granted.
    const std::optional<qreal> granted = widthValid() ? std::optional<qreal>(width()) : std::nullopt;
    const QSizeF fitted = sizeThatFits(sizes, granted, m_spacing);
    setImplicitSize(oneRow.width(), fitted.height());

    const QRectF bounds(0, 0, granted.value_or(std::numeric_limits<qreal>::infinity()), fitted.height());
    const std::vector<QPointF> corners = place(sizes, bounds, m_spacing);
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->setPosition(corners[i]);
        children[i]->setSize(sizes[i]);
    }
}

void registerFlowRowType()
{
    static const bool registered = [] {
        qmlRegisterType<FlowRow>("Kavu.Library", 1, 0, "FlowRow");
        return true;
    }();
    (void)registered;
}

} // namespace kavu
