#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <optional>

// The item grid as data: cell texts, pictures and back colours, fixed header rows, the current
// cell with the other end of the selection, and the first visible row. A view shows it; the core
// writes it the way the program always wrote its grid, through the current cell.
//
// Setting Row (or Col) also moves RowSel (or ColSel) there, so the selection shrinks to the
// current cell; a view that extends the selection sets RowSel and ColSel afterwards.
// Out-of-range rows and columns are refused (false) and change nothing.
class GridModel : public QObject {
    Q_OBJECT
public:
    // A back colour: a Windows colour value (0x00BBGGRR), or nothing for the grid's own colour.
    using Color = std::optional<quint32>;

    GridModel(int rows, int cols, int fixedRows, QObject* parent = nullptr);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int fixedRows() const { return fixedRows_; }
    // Grows with empty rows or drops the rows beyond; never fewer than the fixed rows plus one.
    bool setRows(int rows);
    // Empties every cell's text, picture and colour, header included; keeps the row count, the
    // current cell and the top row.
    void clear();

    QString textMatrix(int row, int col) const;
    bool setTextMatrix(int row, int col, const QString& text);
    // Image number of the image list, 0 for none.
    int picture(int row, int col) const;
    Color backColor(int row, int col) const;

    // The grid's own back colour (where a cell has none).
    quint32 gridBackColor() const { return gridBackColor_; }
    void setGridBackColor(quint32 color);

    int row() const { return row_; }
    int col() const { return col_; }
    int rowSel() const { return rowSel_; }
    int colSel() const { return colSel_; }
    bool setRow(int row);
    bool setCol(int col);
    bool setRowSel(int row);
    bool setColSel(int col);
    // The current cell's picture and back colour.
    void setCellPicture(int image);
    Color cellBackColor() const { return backColor(row_, col_); }
    void setCellBackColor(Color color);

    int topRow() const { return topRow_; }
    // The first scrollable row: from the fixed rows to the last row.
    bool setTopRow(int row);

    // Marks the end of a batch of writes. Every write is announced as it is made (below), so a
    // view has nothing more to learn here and the whole grid is never redrawn for it.
    void refresh() {}

    // While one is held, moves of the current cell, the selection and the top row are announced
    // once, when the last hold ends, and only when the position differs from the one the first
    // hold found: a writer that paints a row cell by cell through the current cell has the view
    // follow once, not once per cell. Texts and colours are announced as they are written.
    class PositionHold {
    public:
        explicit PositionHold(GridModel& grid) : grid_(grid) {
            if (grid_.holds_++ == 0) grid_.heldFrom_ = grid_.position();
        }
        ~PositionHold() {
            if (--grid_.holds_ == 0 && grid_.position() != grid_.heldFrom_) Q_EMIT grid_.positionChanged();
        }
        PositionHold(const PositionHold&) = delete;
        PositionHold& operator=(const PositionHold&) = delete;

    private:
        GridModel& grid_;
    };

Q_SIGNALS:
    // The whole grid may differ: its shape, every cell (clear) or its own back colour.
    void changed();
    // One cell's text, picture or back colour differs; row 0 is the header.
    void cellChanged(int row, int col);
    // The current cell, the selection or the top row moved.
    void positionChanged();

private:
    struct Cell {
        QString text;
        int picture = 0;
        Color back;
    };
    struct Position {
        int row, col, rowSel, colSel, topRow;
        bool operator==(const Position&) const = default;
    };
    Position position() const { return {row_, col_, rowSel_, colSel_, topRow_}; }
    void positionMoved() {
        if (holds_ == 0) Q_EMIT positionChanged();
    }
    bool valid(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
    Cell* cell(int row, int col) { return valid(row, col) ? &cells_[row * cols_ + col] : nullptr; }
    const Cell* cell(int row, int col) const {
        return valid(row, col) ? &cells_[row * cols_ + col] : nullptr;
    }

    int rows_;
    int cols_;
    int fixedRows_;
    QVector<Cell> cells_;
    quint32 gridBackColor_ = 16777215;
    int row_;
    int col_ = 0;
    int rowSel_;
    int colSel_ = 0;
    int topRow_;
    int holds_ = 0;
    Position heldFrom_{};
};
