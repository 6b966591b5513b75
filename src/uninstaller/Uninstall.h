#pragma once

#include "uninstaller/Uninstaller.h"

#include <QWidget>
#include <functional>

class Clock;
class Dialogs;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The window "Uninstall": loads the program from the setup log, lets the user choose full
// removal or removal that keeps the settings, and removes it. Esc is its way out: Cancel at the
// choice, Close under the result.
class Uninstall : public QWidget {
    Q_OBJECT
public:
    Uninstall(Uninstaller::Places places, Clock& clock, Dialogs& dialogs, QWidget* parent = nullptr);

    // Ends the program; by default quits the application's event loop.
    void setEndProgram(std::function<void()> end) { endProgram_ = std::move(end); }

    // Before the window is shown. False when a message refused the start (the program has ended).
    bool Form_Load(const QStringList& args);
    void Remove_Click();
    void Cancel_Click();
    void Form_Unload();

    const std::optional<Uninstaller::Program>& program() const { return program_; }

    QGroupBox* MainFrame = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* RemoveOpt[2] = {nullptr, nullptr};
    QPushButton* Remove = nullptr;
    QPushButton* Cancel = nullptr;
    QGroupBox* DoneFrame = nullptr;
    QLabel* ProgLab = nullptr;
    // Under the result: ends the program without waiting out the last pause.
    QPushButton* CloseButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void centreProgLab();
    void pauseSeconds(int seconds);

    Uninstaller::Places places_;
    Clock& clock_;
    Dialogs& dialogs_;
    std::function<void()> endProgram_;
    std::optional<Uninstaller::Program> program_;
    bool removing_ = false;
    bool closeAsked_ = false;
    bool ended_ = false;
};
