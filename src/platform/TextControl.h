#pragma once

#include <QObject>
#include <QString>

// A label or text box of a window that the core writes and reads: the window mirrors it.
class TextControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        Q_EMIT changed(text_);
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    void changed(const QString& text);

private:
    QString text_;
};
