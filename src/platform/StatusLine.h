#pragma once

#include <QObject>
#include <QString>

// The main window's one status line: every operation reports by replacing its whole text.
class StatusLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void setText(const QString& text) {
        text_ = text;
        Q_EMIT changed(text_);
    }
    const QString& text() const { return text_; }
    // The last error's whole text, kept for the user until they click the line (empty: none).
    void setLastError(const QString& text) {
        lastError_ = text;
        Q_EMIT lastErrorChanged(lastError_);
    }
    const QString& lastError() const { return lastError_; }

Q_SIGNALS:
    void changed(const QString& text);
    void lastErrorChanged(const QString& text);

private:
    QString text_;
    QString lastError_;
};
