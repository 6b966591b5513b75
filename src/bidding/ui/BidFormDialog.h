#pragma once

#include "bidding/BidForm.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;
struct Context;

// The bid set-up dialog: a thin window over BidForm's state and handlers. It mirrors what the
// one-second tick, the item refresh and the bid channels write into the context while it is
// open: the labels' signals at once, the channels' plain values on a short refresh.
class BidFormDialog : public QDialog {
    Q_OBJECT
public:
    explicit BidFormDialog(Context& ctx, QWidget* parent = nullptr);
    ~BidFormDialog() override;

    void done(int result) override;
    // Escape and the window manager's close do nothing: the dialog has no close box.
    void reject() override;

    // Shows what the channels wrote since the last refresh (the timer calls it too).
    void refresh();
    const BidForm::State& formState() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildTimedFrame();
    void buildManualFrame();
    void showLeadTime();
    void scrolled(int value);
    // Runs a handler once at a time: a handler's waits let clicks in.
    template <typename F> void run(F&& handler);

    Context& ctx_;
    BidForm::State state_;
    bool unloaded_ = false;
    bool inHandler_ = false;

    QLabel* itemInfoLab_ = nullptr;
    QLabel* aucEndsLab_ = nullptr;
    QLabel* timeRemainLab_ = nullptr;
    QLabel* hibidLab_ = nullptr;
    QLabel* minBidLab_ = nullptr;
    QLineEdit* maxBidAmt_ = nullptr;
    QLineEdit* itemQtyBox_ = nullptr;
    QFrame* regBidDisplay_ = nullptr;
    QFrame* manualFrame_ = nullptr;
    QLineEdit* bidTime_ = nullptr;
    QScrollBar* vScroll1_ = nullptr;
    QCheckBox* ibOpt_ = nullptr;
    QCheckBox* autoDial_ = nullptr;
    std::array<QLabel*, 3> valStatus_{};
    QLabel* elaspedTime_ = nullptr;
    QCheckBox* autoInc_ = nullptr;
    QPushButton* manBid_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
};
