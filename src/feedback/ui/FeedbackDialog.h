#pragma once

#include "feedback/Feedback.h"

#include <QDialog>
#include <array>

class GridView;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
struct Context;

// The Feedback dialog: a thin window over Feedback::State and its handlers, modal to the main
// window (its parent) only, so the program's browser windows and the Auto List bar take input
// beside it. It has no close box; only Exit closes it, and not while one of its requests waits.
class FeedbackDialog : public QDialog {
    Q_OBJECT
public:
    explicit FeedbackDialog(Context& ctx, QWidget* parent = nullptr);
    ~FeedbackDialog() override;

    // Escape and the window manager's close do nothing.
    void reject() override;
    void done(int result) override;

    Feedback::State& state() { return st_; }
    // Shows the comment list and the option buttons as the state holds them.
    void showComments();

private:
    // Runs a handler, then shows what it changed.
    template <typename F> void run(F&& handler);

    Context& ctx_;
    Feedback::State st_;
    bool syncing_ = false;

    std::array<QRadioButton*, 3> fbType_{};
    std::array<QRadioButton*, 2> buySell_{};
    QComboBox* fbComments_ = nullptr;
    GridView* fbItems_ = nullptr;
    QLabel* fbMsgLab_ = nullptr;
    QLabel* ttLab_ = nullptr;
};
