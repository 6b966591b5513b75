#pragma once

#include "platform/Dialogs.h"
#include "platform/SoundPlayer.h"
#include "platform/WindowPort.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

class RecordingSoundPlayer : public SoundPlayer {
public:
    void playBlocking(const QString& wavPath) override
    {
        played << wavPath;
        if (onPlay)
            onPlay(wavPath);
    }
    QStringList played;
    std::function<void(const QString&)> onPlay; // runs "during" the playing
};

class RecordingWindow : public WindowPort {
public:
    void setOnTop(WindowHandle window, int mode) override { calls << qMakePair(window, mode); }
    QList<QPair<WindowHandle, int>> calls;
};

// Answers dialogs from a script; unanswered questions get the default button.
class ScriptedDialogs : public Dialogs {
public:
    Answer message(const Message& m) override
    {
        messages << m;
        return answers.isEmpty() ? m.defaultButton : answers.takeFirst();
    }
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& initial) override
    {
        prompts << prompt;
        inputTitles << title;
        initials << initial;
        return inputs.isEmpty() ? std::nullopt : std::optional<QString>(inputs.takeFirst());
    }
    std::optional<QString> openFile(const QString&, const QString&) override
    {
        return files.isEmpty() ? std::nullopt : std::optional<QString>(files.takeFirst());
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override
    {
        return files.isEmpty() ? std::nullopt : std::optional<QString>(files.takeFirst());
    }

    QList<Answer> answers;
    QStringList inputs;
    QStringList files;
    QList<Message> messages;
    QStringList prompts;
    QStringList inputTitles;
    QStringList initials;
};
