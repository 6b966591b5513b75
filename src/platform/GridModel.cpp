/*
 * Keeps a grid of cells together with a current cell, a selection end and a top row, and emits a
 * signal when one of its setters changes something. Text is written by explicit row and column,
 * while picture and background colour go to the current cell, so setRow and setCol come before
 * those two. The setters that return bool answer false for a refused index or size, and true
 * without a signal when the value already stands.
 */
#include "platform/GridModel.h"

#include <algorithm>

// The cell count is computed from rows_ and cols_, so both must be declared before cells_ in the
// class. With 2 rows asked for and 2 fixed, rows_ becomes 3 and the position starts at row 2.
GridModel::GridModel(int rows, int cols, int fixedRows, QObject* parent)
    : QObject(parent), rows_(std::max(rows, fixedRows + 1)), cols_(std::max(cols, 1)),
      fixedRows_(std::max(fixedRows, 0)), cells_(rows_ * cols_), row_(fixedRows_), rowSel_(fixedRows_),
      topRow_(fixedRows_) {}

bool GridModel::setRows(int rows) {
    if (rows < fixedRows_ + 1) return false;
    if (rows == rows_) return true;
    cells_.resize(rows * cols_);
    rows_ = rows;
    // Positions past the new end move to the last row: row 8 becomes 4 when 5 rows remain. The
    // check above keeps topRow_ from falling into the fixed rows here.
    row_ = std::min(row_, rows_ - 1);
    rowSel_ = std::min(rowSel_, rows_ - 1);
    topRow_ = std::min(topRow_, rows_ - 1);
    Q_EMIT changed();
    return true;
}

void GridModel::clear() {
    // Size, position and grid colour stay.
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
    if (c->text == text) return true;
    c->text = text;
    Q_EMIT cellChanged(row, col);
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
    if (gridBackColor_ == color) return;
    gridBackColor_ = color;
    Q_EMIT changed();
}

bool GridModel::setRow(int row) {
    if (row < 0 || row >= rows_) return false;
    // Both ends are compared because setRow also collapses the selection: after setRow(3) and
    // setRowSel(6), another setRow(3) brings rowSel_ back to 3.
    if (row_ == row && rowSel_ == row) return true;
    row_ = rowSel_ = row;
    positionMoved();
    return true;
}

bool GridModel::setCol(int col) {
    if (col < 0 || col >= cols_) return false;
    if (col_ == col && colSel_ == col) return true;
    col_ = colSel_ = col;
    positionMoved();
    return true;
}

bool GridModel::setRowSel(int row) {
    if (row < 0 || row >= rows_) return false;
    if (rowSel_ == row) return true;
    // The selection end may lie above row_; nothing orders the two.
    rowSel_ = row;
    positionMoved();
    return true;
}

bool GridModel::setColSel(int col) {
    if (col < 0 || col >= cols_) return false;
    if (colSel_ == col) return true;
    colSel_ = col;
    positionMoved();
    return true;
}

void GridModel::setCellPicture(int image) {
    // Only the current cell is written, even when a larger range is selected.
    if (Cell* c = cell(row_, col_); c && c->picture != image) {
        c->picture = image;
        Q_EMIT cellChanged(row_, col_);
    }
}

void GridModel::setCellBackColor(Color color) {
    if (Cell* c = cell(row_, col_); c && c->back != color) {
        c->back = color;
        Q_EMIT cellChanged(row_, col_);
    }
}

bool GridModel::setTopRow(int row) {
    // A fixed row is refused as the top row, not clamped.
    if (row < fixedRows_ || row >= rows_) return false;
    if (topRow_ == row) return true;
    topRow_ = row;
    positionMoved();
    return true;
}
