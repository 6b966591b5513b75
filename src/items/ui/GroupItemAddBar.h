#pragma once

#include "items/AddItem.h"

#include <QWidget>
#include <functional>
#include <memory>

class GroupItemAdd;
class QLabel;
class QPushButton;
class QRubberBand;
class QToolButton;
struct Context;

// The Auto List bar: a small frameless window kept on top, thin over GroupItemAdd. It takes
// dropped addresses, the numeric-pad quick keys, and is dragged by its small square.
// After "Exit" it hides and deletes itself once no add of its own is running any more.
class GroupItemAddBar : public QWidget {
    Q_OBJECT
public:
    // add: the item add (Add_Auction_Item when empty).
    explicit GroupItemAddBar(Context& ctx, std::function<AddOutcome(Context&, const QString&)> add = {});
    ~GroupItemAddBar() override;

    // Shows the bar, loading it the first time; raised when it is open already.
    void showBar();

    GroupItemAdd& core() const { return *core_; }
    // "Exit" was pressed: this bar does not come back.
    bool closed() const;
    QLabel* labNum() const { return labNum_; }
    QLabel* labItemListed() const { return labItemListed_; }
    QLabel* labNotListed() const { return labNotListed_; }
    QLabel* labEnable() const { return labEnable_; }
    QLabel* labMove() const { return labMove_; }
    QToolButton* button(const QString& key) const;
    QRubberBand* outline() const { return outline_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mirror();
    void click(const QString& key);
    // After "Exit": gone once nothing of the bar's own runs any more.
    void closeWhenIdle();

    Context& ctx_;
    std::unique_ptr<GroupItemAdd> core_;
    bool loaded_ = false;
    bool dragging_ = false;
    QLabel* labMove_;
    QLabel* labEnable_;
    QLabel* labNum_;
    QLabel* labItemListed_;
    QLabel* labNotListed_;
    QToolButton* buttons_[3];
    QPushButton* dummy_;
    QRubberBand* outline_;
};
