#pragma once

#include <QHash>
#include <QPointer>
#include <QTableView>

class GridModel;
class GridTableModel;

// Shows a GridModel the way the program's grid looked: the fixed row 0 as the header, cell texts
// as plain text, pictures of ImageList1 centred, back colours (0x00BBGGRR; none = the grid's
// own colour), the current cell and the selection.
//
// The model and the view stay in step both ways: what the core writes (Row, Col, RowSel, ColSel,
// TopRow) is shown; a user's press, drag or Shift-extend is written into the model first, then
// mouseDown() is sent, so a handler finds the clicked cell already current.
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(GridModel& grid, QWidget* parent = nullptr);
    ~GridView() override;

    GridModel& grid() const { return grid_; }

    // Widths are in twips, at the screen's twips per pixel (15 on a 96 dpi screen).
    void setColWidth(int col, int twips);
    int colWidth(int col) const;
    double twipsPerPixel() const;
    // The column width in twips that shows the text whole in a cell, in the grid's font.
    int widthFor(const QString& text) const;
    void setColAlignment(int col, Qt::Alignment alignment);

    // Reads the model's current cell, selection and top row into the view again.
    void syncFromModel();

    // The model cell at a point of the viewport; (-1, -1) outside the cells.
    QPoint cellAt(const QPoint& viewportPos) const;

    // On: a right press makes the row under the pointer current, alone, in the current column,
    // so a popup shown for it acts on the row the user pointed at. Off (the default): a right
    // press moves nothing.
    void setRightPressPicksRow(bool on) { rightPressPicksRow_ = on; }

Q_SIGNALS:
    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt, added.
    void mouseDown(int button, int shift);
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Below the last row the grid goes on with empty rows, as a grid taller than its rows did.
    void paintEvent(QPaintEvent* event) override;

private:
    void onModelChanged();
    void onCellChanged(int row, int col);
    void applyBackColor();

    GridModel& grid_;
    GridTableModel* table_;
    QHash<int, Qt::Alignment> alignments_;
    bool syncing_ = false;
    bool dragging_ = false;
    bool rightPressPicksRow_ = false;
    // What the view last showed of the model's position, to skip needless updates.
    struct Position {
        int row = -1, col = -1, rowSel = -1, colSel = -1, topRow = -1;
        bool operator==(const Position&) const = default;
    } shown_;
};
