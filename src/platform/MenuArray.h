#pragma once

#include <QObject>
#include <QString>
#include <QVector>

// An array of menu entries of a window, each with a caption and a check mark. Entry 0 exists
// from the start with an empty caption; entries 1 and up are created and removed at run time.
// The core fills it, the window mirrors it, and a click on entry i calls the array's handler
// with i.
class MenuArray : public QObject {
    Q_OBJECT
public:
    explicit MenuArray(QObject* parent = nullptr);

    int count() const { return int(entries_.size()); }
    int lastIndex() const { return count() - 1; }
    bool exists(int index) const { return index >= 0 && index < count(); }

    // Creates entry index, which must be the next one (index == count()).
    bool create(int index);
    // Removes every entry after entry 0.
    void removeAfterFirst();

    QString caption(int index) const { return exists(index) ? entries_[index].caption : QString(); }
    bool setCaption(int index, const QString& caption);
    bool checked(int index) const { return exists(index) && entries_[index].checked; }
    bool setChecked(int index, bool checked);

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        QString caption;
        bool checked = false;
    };
    QVector<Entry> entries_;
};
