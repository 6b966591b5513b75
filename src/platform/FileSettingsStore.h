#pragma once

#include "platform/SettingsStore.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

// The settings store as one INI-like UTF-8 file per application in a private folder.
// Each file's parse is kept in memory and read again only when the file changed on disk, so
// another store (or program) on the same folder is still seen; lookups take constant time.
// Every write replaces the whole file through WholeFile, mode 0600, and leaves the old file
// as it was when it fails. Every key that reads is kept, whatever else the file holds. A file that
// is mostly junk is moved aside (its keys written to a new one); one cut short or with lines that
// cannot be read is copied aside when it is read; comments, before the first rewrite.
class FileSettingsStore : public SettingsStore {
public:
    explicit FileSettingsStore(const QString& folder);

    // $XDG_CONFIG_HOME/tessaly-quillon, with ~/.config when the variable is unset or relative.
    static QString defaultFolder();
    static std::unique_ptr<FileSettingsStore> atDefaultLocation();

    const QString& folder() const { return folder_; }
    // The file that holds the application: an existing one whose name matches without regard
    // to case, else the one a first write creates.
    QString fileOf(const QString& app) const;

    std::optional<QString> value(const QString& app, const QString& section,
                                 const QString& key) const override;
    bool setValue(const QString& app, const QString& section, const QString& key,
                  const QString& value) override;
    std::optional<SettingsList> list(const QString& app, const QString& section) const override;
    bool remove(const QString& app, const QString& section, const QString& key) override;
    bool removeApplication(const QString& app) override;
    QString lastError() const override { return lastError_; }
    QList<SettingsNotice> takeNotices() override;
    bool foundEmpty(const QString& app) const override;

    // The application's sections in the file's order, empty ones included; nothing when the
    // file exists but cannot be read (or the name is refused).
    std::optional<QStringList> sections(const QString& app) const;
    // Every section with its keys and values, in the file's order: one read for a caller that
    // walks them all (each value() looks at the file again). Nothing as for sections().
    std::optional<QList<QPair<QString, SettingsList>>> sectionValues(const QString& app) const;
    // Removes a section with all its keys; false when it does not exist or cannot be written.
    bool removeSection(const QString& app, const QString& section);

    // The first and last lines of every file the store writes: a file with the first and not
    // the last was cut short.
    static const QString kOpeningLine;
    static const QString kClosingLine;

    // How many times a file was parsed: reads between changes of a file parse nothing.
    quint64 parses() const { return parses_; }

    // Names compared without regard to case, hashed alike.
    struct Name {
        QString text;
        friend bool operator==(const Name& a, const Name& b) {
            return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
        }
    };

    // What identifies a version of a file on disk.
    struct Stamp {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0, changedNs = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

private:
    struct Section {
        QString name;
        SettingsList values;
        // Where each key stands in values, kept only for a section of many keys: a few are
        // found faster in order, and a file of many small sections costs no table each.
        QHash<Name, qsizetype> index;
        // The section as the file holds it, from the last write; empty when it changed since.
        QByteArray text;

        // The key's place in values, or -1.
        qsizetype find(const QString& key) const;
        // Replaces the key's value in its place, or adds it at the end.
        void set(const QString& key, const QString& value);
        void removeAt(qsizetype at);
        // The table made again from values, or dropped for a small section.
        void reindex();
    };
    struct Document {
        QList<Section> sections;
        QHash<Name, qsizetype> index;
        const Section* find(const QString& name) const;
        Section* find(const QString& name);
        Section& findOrAdd(const QString& name);
    };
    // The file as read or written last, kept open: a look at it needs no path walk, and a file
    // replaced or removed since shows no links.
    struct OpenFile;
    // One application's file as last seen.
    struct Entry {
        QString path;
        Stamp file;
        std::shared_ptr<const OpenFile> open;
        // The folder when the file was missing: a file appearing under another spelling of the
        // name changes it.
        Stamp folder;
        Document doc;
        // Why the file cannot be read; writes are refused while it stands.
        QString failure;
        // The file holds lines a rewrite would drop, and has not been copied aside yet.
        bool dropsLines = false;
        // The file was modified about when it was read: a change in the same tick of the
        // file system's clock would keep size and times, so it is read again next time.
        bool racy = false;
    };

    // The application's entry, read again when its file changed on disk; nothing for a refused name.
    Entry* entryFor(const QString& app) const;
    void load(Entry& e) const;
    // Opens the file now at e.path again after a write, for the stamp and the later looks.
    void reopen(Entry& e) const;
    // Moves or copies the file to a new name beside it; the new name, or empty with error set.
    QString setAside(const QString& path, bool move, QString* error) const;
    bool save(Entry& e, Document doc);
    // The file's bytes, the opening and closing lines around the sections.
    static QByteArray encode(Document& doc);
    // Whether a copy set aside beside the file holds these bytes already.
    bool hasCopy(const QString& path, const QByteArray& bytes) const;
    // Whether the folder holds files of the program's beside this one: the password key,
    // another application's settings, a copy of this file set aside.
    bool heldOthers(const QString& path) const;

    QString folder_;
    mutable QHash<Name, Entry> entries_;
    mutable QList<SettingsNotice> notices_;
    // The empty files told of already.
    mutable QSet<QString> toldEmpty_;
    QString lastError_;
    mutable quint64 parses_ = 0;
};

size_t qHash(const FileSettingsStore::Name& name, size_t seed = 0) noexcept;
