#include "platform/GridModel.h"

#include <algorithm>

GridModel::GridModel(int rows, int cols, int fixedRows, QObject* parent)
    : QObject(parent), rows_(std::max(rows, fixedRows + 1)), cols_(std::max(cols, 1)),
      fixedRows_(std::max(fixedRows, 0)), cells_(rows_ * cols_), row_(fixedRows_), rowSel_(fixedRows_),
      topRow_(fixedRows_) {}

bool GridModel::setRows(int rows) {
    if (rows < fixedRows_ + 1) return false;
    if (rows == rows_) return true;
    cells_.resize(rows * cols_);
    rows_ = rows;
    row_ = std::min(row_, rows_ - 1);
    rowSel_ = std::min(rowSel_, rows_ - 1);
    topRow_ = std::min(topRow_, rows_ - 1);
    Q_EMIT changed();
    return true;
}

void GridModel::clear() {
    std::fill(cells_.begin(), cells_.end(), Cell{});
    Q_EMIT changed();
}

QString GridModel::textMatrix(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? c->text : QString();
}

bool GridModel::setTextMatrix(int row, int col, const QString& text) {
    Cell* c = cell(row, col);
    if (!c) return false;
    c->text = text;
    Q_EMIT changed();
    return true;
}

int GridModel::picture(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? c->picture : 0;
}

GridModel::Color GridModel::backColor(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? c->back : Color();
}

void GridModel::setGridBackColor(quint32 color) {
    gridBackColor_ = color;
    Q_EMIT changed();
}

bool GridModel::setRow(int row) {
    if (row < 0 || row >= rows_) return false;
    row_ = rowSel_ = row;
    Q_EMIT changed();
    return true;
}

bool GridModel::setCol(int col) {
    if (col < 0 || col >= cols_) return false;
    col_ = colSel_ = col;
    Q_EMIT changed();
    return true;
}

bool GridModel::setRowSel(int row) {
    if (row < 0 || row >= rows_) return false;
    rowSel_ = row;
    Q_EMIT changed();
    return true;
}

bool GridModel::setColSel(int col) {
    if (col < 0 || col >= cols_) return false;
    colSel_ = col;
    Q_EMIT changed();
    return true;
}

void GridModel::setCellPicture(int image) {
    if (Cell* c = cell(row_, col_)) {
        c->picture = image;
        Q_EMIT changed();
    }
}

void GridModel::setCellBackColor(Color color) {
    if (Cell* c = cell(row_, col_)) {
        c->back = color;
        Q_EMIT changed();
    }
}

bool GridModel::setTopRow(int row) {
    if (row < fixedRows_ || row >= rows_) return false;
    topRow_ = row;
    Q_EMIT changed();
    return true;
}
