#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Message boxes, input boxes and file dialogs. Every text is shown as plain text.
class Dialogs {
public:
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Icon { None, Information, Question, Warning, Critical };
    enum class Answer { Ok, Cancel, Yes, No };

    struct Message {
        QString text;
        QString title; // empty: the program's title
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        Answer defaultButton = Answer::Ok;
        bool systemModal = false;
    };

    virtual ~Dialogs() = default;
    virtual Answer message(const Message& message) = 0;
    // Returns the text entered, or nothing when cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& title,
                                         const QString& initial) = 0;
    virtual std::optional<QString> openFile(const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter,
                                            const QString& suggested) = 0;
    // As saveFile, for a name the program makes a folder of: kept as typed, no type's extension
    // added to it.
    virtual std::optional<QString> saveFolderName(const QString& title, const QString& filter,
                                                  const QString& suggested) {
        return saveFile(title, filter, suggested);
    }
    // The colour dialog, opened on the given Windows colour (0x00BBGGRR); nothing on Cancel.
    // A port without one answers as if cancelled.
    virtual std::optional<quint32> chooseColor(quint32 initial) {
        (void)initial;
        return std::nullopt;
    }
};
