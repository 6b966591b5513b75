#pragma once

#include <QDialog>

class QFrame;
class QLabel;

// The start form, and later the About box (shown modally): the title picture, the version
// label and a second line, centred in the frame. Any click or key hides it (ExitSplash).
// 6540 x 4335 twips, without title-bar buttons and without a taskbar entry.
class SplashWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 6540;
    static constexpr int kHeightTwips = 4335;

    explicit SplashWindow(QWidget* parent = nullptr);

    QLabel* SplashLab(int index) const;
    QFrame* TitleFrame() const { return titleFrame_; }

    // Places the label so that it is centred horizontally in the title frame.
    void CenterLabel(QLabel* label);
    // Centres the form on its screen.
    void centerOnScreen();
    // Hides the form (ending a modal show) and tells the program.
    void ExitSplash();

    static QPixmap titlePicture(const QSize& size);
    // The banner title's face: fits the title into width pixels.
    static QFont titleFont(int width, int height);

Q_SIGNALS:
    void exitSplash();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int px(int twips) const;

    QFrame* titleFrame_;
    QLabel* programTitle_;
    QLabel* labels_[2];
};
