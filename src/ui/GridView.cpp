#include "ui/GridView.h"

#include "ui/WindowsColor.h"

#include "platform/GridModel.h"
#include "ui/ImageList.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QtMath>

namespace {

int buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

int shiftOf(Qt::KeyboardModifiers mods) {
    return (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::ControlModifier ? 2 : 0) |
           (mods & Qt::AltModifier ? 4 : 0);
}

constexpr int kPictureRole = Qt::UserRole + 1;

} // namespace

// The grid's rows below the fixed ones as table rows; the fixed row's texts as the header.
class GridTableModel : public QAbstractTableModel {
public:
    GridTableModel(GridModel& grid, const QHash<int, Qt::Alignment>& alignments, QObject* parent)
        : QAbstractTableModel(parent), grid_(grid), alignments_(alignments) {
        rows_ = grid.rows() - grid.fixedRows();
        cols_ = grid.cols();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : cols_; }

    QVariant data(const QModelIndex& index, int role) const override {
        const int r = index.row() + grid_.fixedRows();
        const int c = index.column();
        switch (role) {
        case Qt::DisplayRole:
            return grid_.textMatrix(r, c);
        case Qt::BackgroundRole: {
            const GridModel::Color color = grid_.backColor(r, c);
            return QBrush(toQColor(color.value_or(grid_.gridBackColor())));
        }
        case Qt::TextAlignmentRole:
            return int(alignments_.value(c, Qt::AlignLeft) | Qt::AlignVCenter);
        case kPictureRole:
            return grid_.picture(r, c);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || grid_.fixedRows() < 1) return {};
        if (role == Qt::DisplayRole) return grid_.textMatrix(0, section);
        if (role == Qt::TextAlignmentRole)
            return int(alignments_.value(section, Qt::AlignLeft) | Qt::AlignVCenter);
        return {};
    }

    // Brings the table's shape in line with the grid's; true when it had to be reset.
    bool follow() {
        const int rows = grid_.rows() - grid_.fixedRows();
        if (rows == rows_ && grid_.cols() == cols_) return false;
        beginResetModel();
        rows_ = rows;
        cols_ = grid_.cols();
        endResetModel();
        return true;
    }

    int fixed() const { return grid_.fixedRows(); }

private:
    GridModel& grid_;
    const QHash<int, Qt::Alignment>& alignments_;
    int rows_;
    int cols_;
};

namespace {

// Back colour, then the picture centred, then the text, always plain.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The current cell keeps its own colour (a bid's status colour) under a focus frame; the
        // rest of the selection is highlighted.
        const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
        const bool current = view && view->currentIndex() == index;
        if (current) opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        const int picture = index.data(kPictureRole).toInt();
        if (picture > 0) {
            opt.text.clear();
            QStyledItemDelegate::paint(p, opt, index);
            const int side = qMax(8, qMin(opt.rect.height() - 2, 16));
            const QPixmap pm = ImageList::Picture(picture, side);
            const QRect target(QPoint(0, 0), pm.size());
            p->drawPixmap(
                QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, pm.size(), opt.rect).topLeft(), pm,
                target);
        } else {
            QStyledItemDelegate::paint(p, opt, index);
        }
        if (current) {
            p->save();
            p->setPen(QPen(opt.palette.color(QPalette::Text), 1, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(opt.rect.adjusted(0, 0, -1, -1));
            p->restore();
        }
    }
};

} // namespace

void GridView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const int rows = model()->rowCount(), cols = model()->columnCount();
    if (rows <= 0 || cols <= 0 || !showGrid()) return;
    const int bottom = rowViewportPosition(rows - 1) + rowHeight(rows - 1);
    const int height = verticalHeader()->defaultSectionSize();
    if (bottom < 0 || bottom >= viewport()->height() || height <= 0) return;
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    const QColor line =
        QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, this)));
    const int right = columnViewportPosition(cols - 1) + columnWidth(cols - 1);
    QPainter p(viewport());
    p.setPen(line);
    for (int y = bottom + height - 1; y < viewport()->height(); y += height)
        p.drawLine(0, y, right - 1, y);
    for (int c = 0; c < cols; ++c) {
        const int x = columnViewportPosition(c) + columnWidth(c) - 1;
        p.drawLine(x, bottom, x, viewport()->height());
    }
}

GridView::GridView(GridModel& grid, QWidget* parent) : QTableView(parent), grid_(grid) {
    table_ = new GridTableModel(grid_, alignments_, this);
    setModel(table_);
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // Narrow columns (the picture column is 250 twips) keep their width: the style's minimum
    // would widen them past the grid.
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setVisible(grid_.fixedRows() > 0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    connect(&grid_, &GridModel::changed, this, &GridView::onModelChanged);
    connect(&grid_, &GridModel::cellChanged, this, &GridView::onCellChanged);
    connect(&grid_, &GridModel::positionChanged, this, [this] {
        if (!syncing_) syncFromModel();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (syncing_) return;
        syncing_ = true;
        grid_.setTopRow(value + grid_.fixedRows());
        shown_.topRow = grid_.topRow();
        syncing_ = false;
    });
    applyBackColor();
    syncFromModel();
}

GridView::~GridView() = default;

double GridView::twipsPerPixel() const {
    const int dpi = logicalDpiX();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

int GridView::widthFor(const QString& text) const {
    // The delegate keeps the style's text margin on both sides, the grid line takes one pixel,
    // and the text is laid out in fractions of a pixel: one more.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int px = fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
    return qCeil(px * twipsPerPixel());
}

void GridView::setColWidth(int col, int twips) {
    setColumnWidth(col, qMax(0, qRound(twips / twipsPerPixel())));
}

int GridView::colWidth(int col) const {
    return qRound(columnWidth(col) * twipsPerPixel());
}

void GridView::setColAlignment(int col, Qt::Alignment alignment) {
    alignments_.insert(col, alignment);
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

void GridView::applyBackColor() {
    // A new palette travels to every child and repaints them all: only when it differs.
    const QColor base = toQColor(grid_.gridBackColor());
    if (palette().color(QPalette::Base) == base && testAttribute(Qt::WA_SetPalette)) return;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, base);
    setPalette(pal);
}

void GridView::onModelChanged() {
    if (syncing_) return;
    if (table_->follow()) shown_ = {};
    applyBackColor();
    viewport()->update();
    horizontalHeader()->viewport()->update();
    syncFromModel();
}

void GridView::onCellChanged(int row, int col) {
    const int fixed = table_->fixed();
    if (row < fixed) {
        if (row == 0) Q_EMIT table_->headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const QModelIndex index = table_->index(row - fixed, col);
    if (index.isValid()) viewport()->update(visualRect(index));
}

void GridView::syncFromModel() {
    const Position now{grid_.row(), grid_.col(), grid_.rowSel(), grid_.colSel(), grid_.topRow()};
    if (now == shown_) return;
    shown_ = now;
    syncing_ = true;
    const int fixed = table_->fixed();
    QItemSelectionModel* sel = selectionModel();
    if (now.row >= fixed) {
        const QModelIndex current = table_->index(now.row - fixed, now.col);
        // The view scrolls to a new current cell by itself, but the core's top row is put back
        // below: that scroll is left out unless the cell lies out of sight to a side, where the
        // top row does not undo it. Hidden, the view keeps the scroll for when it is shown.
        const QRect cell = visualRect(current);
        const bool sideways = cell.left() < 0 || cell.right() >= viewport()->width();
        const bool autoScrolls = hasAutoScroll();
        if (isVisible() && !sideways) setAutoScroll(false);
        sel->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        setAutoScroll(autoScrolls);
        const int r1 = qMax(fixed, qMin(now.row, now.rowSel)) - fixed;
        const int r2 = qMax(now.row, now.rowSel) - fixed;
        const int c1 = qMin(now.col, now.colSel);
        const int c2 = qMax(now.col, now.colSel);
        sel->select(QItemSelection(table_->index(r1, c1), table_->index(r2, c2)),
                    QItemSelectionModel::ClearAndSelect);
    } else {
        sel->clear();
    }
    verticalScrollBar()->setValue(qMax(0, now.topRow - fixed));
    syncing_ = false;
}

QPoint GridView::cellAt(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid()) return {-1, -1};
    return {index.column(), index.row() + table_->fixed()};
}

void GridView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QPoint cell = cellAt(event->position().toPoint());
    // Only the left button moves the current cell; a right press, where it picks a row, moves
    // only the row: the popup's commands act on the row under the pointer, and the column
    // decides, as before the press, what the click does.
    if (cell.y() >= 0 && event->button() == Qt::RightButton && rightPressPicksRow_) {
        const int col = grid_.col();
        syncing_ = true;
        grid_.setRow(cell.y());
        grid_.setCol(col);
        syncing_ = false;
        syncFromModel();
    } else if (cell.y() >= 0 && event->button() == Qt::LeftButton) {
        syncing_ = true;
        if (event->modifiers() & Qt::ShiftModifier) {
            grid_.setRowSel(cell.y());
            grid_.setColSel(cell.x());
        } else {
            grid_.setRow(cell.y());
            grid_.setCol(cell.x());
        }
        syncing_ = false;
        dragging_ = true;
        syncFromModel();
    }
    Q_EMIT mouseDown(buttonOf(event->button()), shiftOf(event->modifiers()));
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint cell = cellAt(event->position().toPoint());
    if (cell.y() < 0) return;
    syncing_ = true;
    grid_.setRowSel(cell.y());
    grid_.setColSel(cell.x());
    syncing_ = false;
    syncFromModel();
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    if (cellAt(event->position().toPoint()).y() >= 0) Q_EMIT clicked();
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint cell = cellAt(event->position().toPoint());
    if (cell.y() < 0) return;
    // The second press of a double click is a press too: the cell under it is current.
    if (event->button() == Qt::LeftButton && (cell.y() != grid_.row() || cell.x() != grid_.col())) {
        syncing_ = true;
        grid_.setRow(cell.y());
        grid_.setCol(cell.x());
        syncing_ = false;
        syncFromModel();
    }
    Q_EMIT doubleClicked();
}

void GridView::keyPressEvent(QKeyEvent* event) {
    QTableView::keyPressEvent(event);
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    const int row = current.row() + table_->fixed();
    if (row == grid_.row() && current.column() == grid_.col()) return;
    syncing_ = true;
    grid_.setRow(row);
    grid_.setCol(current.column());
    syncing_ = false;
    syncFromModel();
}
