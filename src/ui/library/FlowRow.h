#pragma once

#include <QQuickItem>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace kavu {

// Lays its children out left to right at their own (implicit) sizes and
// starts a new row when the next child would not fit, like words in a
// paragraph. Rows keep their children's top edges level and sit at the left
// edge. Without a width of its own everything goes on one row.
class FlowRow : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    struct Row {
        std::vector<int> indices;
        qreal width = 0;  // the children's widths plus the spacing between them
        qreal height = 0; // the tallest child
        friend bool operator==(const Row&, const Row&) = default;
    };

    // The rows for children of these ideal sizes in `width`. A child never
    // leaves a row that is still empty, so one wider than `width` sits
    // alone; one that ends exactly at `width` stays.
    static std::vector<Row> arrange(const std::vector<QSizeF>& sizes, qreal width, qreal spacing);
    // The size the children need for a proposed width; no width proposed
    // means one row, reported at its own width.
    static QSizeF sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<qreal> width, qreal spacing);
    // Each child's top-left corner inside `bounds`, in child order.
    static std::vector<QPointF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, qreal spacing);

    explicit FlowRow(QQuickItem* parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

signals:
    void spacingChanged();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;

private:
    std::vector<QQuickItem*> laidOut() const;
    void watch(QQuickItem* child);

    qreal m_spacing = 0;
};

// Makes FlowRow known to QML in "Kavu.Library"; once per process however
// many screens ask.
void registerFlowRowType();

} // namespace kavu
