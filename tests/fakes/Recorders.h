/*
 * Fakes for the platform ports that keep what they are called with in public lists, in call order,
 * for a test to read afterwards. The dialogs also take their answers from queues the test fills
 * beforehand, each call using up the front entry. The starter is the one that passes its call on
 * to a real implementation.
 */
#pragma once

#include "platform/Dialogs.h"
#include "platform/ProgramStarter.h"
#include "platform/SoundPlayer.h"
#include "platform/WindowPort.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <functional>

class RecordingSoundPlayer : public SoundPlayer {
public:
    void playBlocking(const QString& wavPath) override {
        played << wavPath;
        // Runs after the path is recorded, so the callback already finds it in played.
        if (onPlay) onPlay(wavPath);
    }
    QStringList played;
    std::function<void(const QString&)> onPlay; // runs "during" the playing
};

// Records each program started, then starts it as the program does, so a stand-in runs.
class RecordingStarter : public ProgramStarter {
public:
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDir) override {
        // Joining loses the argument borders: "a b" as one argument and "a", "b" as two are both
        // recorded as "a b". The entry is made before the start, so a failed start is listed too.
        started << QStringList{program, arguments.join(QLatin1Char(' ')), workingDir};
        return real_.startDetached(program, arguments, workingDir);
    }
    QList<QStringList> started; // program, arguments, working folder
private:
    DetachedStarter real_;
};

class RecordingWindow : public WindowPort {
public:
    void setOnTop(WindowHandle window, int mode) override {
        calls << qMakePair(window, mode);
        // Mode -1 puts the window in the set and 0 takes it out; another mode is recorded in calls
        // but leaves the set as it was.
        if (mode == -1) onTop.insert(window);
        if (mode == 0) onTop.remove(window);
    }
    bool isOnTop(WindowHandle window) const override { return onTop.contains(window); }
    QList<QPair<WindowHandle, int>> calls;
    QSet<WindowHandle> onTop;
};

// Answers dialogs from a script; unanswered questions get the default button.
class ScriptedDialogs : public Dialogs {
public:
    Answer message(const Message& m) override {
        messages << m;
        return answers.isEmpty() ? m.defaultButton : answers.takeFirst();
    }
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& initial) override {
        prompts << prompt;
        inputTitles << title;
        initials << initial;
        // With no input left the dialog counts as cancelled; a queued empty string is still an
        // answer.
        return inputs.isEmpty() ? std::nullopt : std::optional<QString>(inputs.takeFirst());
    }
    std::optional<QString> openFile(const QString&, const QString& filter) override {
        fileFilters << filter;
        return files.isEmpty() ? std::nullopt : std::optional<QString>(files.takeFirst());
    }
    std::optional<QString> saveFile(const QString& title, const QString& filter,
                                    const QString& suggested) override {
        saveRequests << QStringList{title, filter, suggested};
        return files.isEmpty() ? std::nullopt : std::optional<QString>(files.takeFirst());
    }

    std::optional<quint32> chooseColor(quint32 initial) override {
        colorAsked << initial;
        if (colors.isEmpty()) return std::nullopt;
        // An entry may itself be empty, so a Cancel can be scripted ahead of a later colour.
        return colors.takeFirst();
    }

    QList<Answer> answers;
    // Colour dialog answers: nothing is Cancel.
    QList<std::optional<quint32>> colors;
    QList<quint32> colorAsked;
    QStringList inputs;
    // Shared by openFile and saveFile: with "a", "b" queued, an open followed by a save gets "a",
    // then "b".
    QStringList files;
    QStringList fileFilters; // of the open dialogs shown
    QList<Message> messages;
    QStringList prompts;
    QList<QStringList> saveRequests; // title, filter, suggested name
    QStringList inputTitles;
    QStringList initials;
};
