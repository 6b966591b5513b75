#pragma once

#include "settings/SetupForm.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QPlainTextEdit;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
struct Context;

// The settings dialog: a thin modeless window over the handlers of the settings core. It has no
// close box and no task-bar entry; Done and Cancel unload it (the one instance stays, hidden,
// and is loaded afresh when it is opened again). Geometry is in twips, 15 to the pixel.
class SetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit SetupDialog(Context& ctx);
    ~SetupDialog() override;

    // Loads and shows the dialog; nothing while it is loaded.
    void openDialog();
    bool isLoaded() const { return loaded_; }
    const SetupState& state() const { return st_; }

    // The pages by tab number (1-4), for the pages' own code.
    QFrame* page(int tab) const { return pages_[tab - 1]; }
    QTabBar* tabStrip() const { return tabs_; }
    QPushButton* helpButton() const { return help_; }
    QPushButton* doneButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override {} // Esc does not close it

private:
    void buildUsersPage(QFrame* p);
    void buildAutoUpdatePage(QFrame* p);
    void buildOptionsPage(QFrame* p);
    // The Connections page (SetupDialogConnections.cpp).
    void buildConnectionsPage(QFrame* p);
    void attachConnectionsPage();
    void syncConnections();
    // A box of the page lost the focus; true when the event was one of the page's.
    bool connectionsFocusOut(QObject* watched, QEvent* event);
    // Runs a handler with the window's handle fresh, then shows what it changed.
    void run(const std::function<void()>& handler);
    void sync();
    void unload();
    void periodLeft(QLineEdit* box);

    Context& ctx_;
    SetupState st_;
    bool loaded_ = false;
    bool checking_ = false;

    QTabBar* tabs_;
    std::array<QFrame*, 4> pages_{};
    QPushButton* help_;
    QPushButton* ok_;
    QPushButton* cancel_;

    // Users.
    QComboBox* userList_ = nullptr;
    QLineEdit* idBox_ = nullptr;
    QLineEdit* passBox_ = nullptr;
    QLabel* confirmLab_ = nullptr;
    QLineEdit* confirmBox_ = nullptr;
    QCheckBox* reqPassword_ = nullptr;
    QComboBox* sites_ = nullptr;
    std::array<QRadioButton*, 3> timeFormat_{};

    // Auto Update.
    QLineEdit* hourBox_ = nullptr;
    QLineEdit* minBox_ = nullptr;
    QCheckBox* auoas_ = nullptr;
    std::array<QRadioButton*, 3> auo_{};
    std::array<QRadioButton*, 2> aumo_{};
    QButtonGroup* auoGroup_ = nullptr;
    QCheckBox* auosc_ = nullptr;

    // Options.
    QCheckBox* autoAdd_ = nullptr;
    QCheckBox* soundOpt_ = nullptr;
    QCheckBox* clockSet_ = nullptr;
    QCheckBox* adultOpt_ = nullptr;
    QCheckBox* autoList_ = nullptr;
    std::array<QRadioButton*, 2> timeSync_{};
    QPushButton* sndDemo_ = nullptr;
    QGroupBox* sndFrame_ = nullptr;
    QLabel* sndLabel_ = nullptr;
    QPushButton* playSnd_ = nullptr;
    std::array<QLineEdit*, 6> samples_{};

    // Connections.
    std::array<QRadioButton*, 4> adType_{};
    std::array<QLabel*, 8> tab2_{};
    // ConnectTimeBox, HangupTimeBox, MaxAttemptsBox, RetryTimeBox (the order of ConnectionTab::Box).
    std::array<QLineEdit*, 4> dialBoxes_{};
    QLabel* recInfoLab_ = nullptr;
    QComboBox* dunConn_ = nullptr;
    QPushButton* recordCmd_ = nullptr;
    QPushButton* play_ = nullptr;
    QGroupBox* testFrame_ = nullptr;
    QPlainTextEdit* testResults_ = nullptr;
    qsizetype shownCaret_ = -1;
};
