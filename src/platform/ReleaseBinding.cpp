/*
 * Decides whether a file's signature is valid and made for that file, and puts dotted versions in
 * order. The check functions wrap their way of verifying in a Check and pass it to signatureOf();
 * only after a valid result does parse() read the binding from the trusted comment. A Verdict
 * passes while its refusal is empty, so each failing step has to set a text. The checks do not ask
 * which version is newer: that is left to isNewer().
 */
#include "platform/ReleaseBinding.h"

#include <QStringList>

namespace ReleaseBinding {

namespace {

const QString kFileKey = QStringLiteral("file:");
const QString kVersionKey = QStringLiteral("version:");

// A field's digits without their leading zeros: "09" and "9" are one number, "00" is "".
QStringView significant(QStringView digits) {
    qsizetype i = 0;
    while (i < digits.size() && digits[i] == u'0')
        ++i;
    return digits.mid(i);
}

// Two fields' numbers compared on their digits, so no field is too long to compare.
int compareFields(QStringView a, QStringView b) {
    // Without leading zeros the longer number is the larger, so "10" beats "9" by length alone; at
    // equal length, character order is numeric order. A missing field comes as an empty view and
    // equals "0".
    const QStringView x = significant(a);
    const QStringView y = significant(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int order = x.compare(y);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// How a signature is checked against its data: the result, and the trusted comment of a valid one.
using Check = std::function<Minisign::Result(const QByteArray& signature, QString* comment)>;

// The signature checked; the trusted comment of a valid one, or why it is not.
Verdict signatureOf(const Minisign& key, const std::optional<QByteArray>& signature, const Check& check,
                    QString* comment) {
    Verdict verdict;
    // Key and signature are asked for before the check runs, so checkInstalledFile() does not hash
    // a file whose refusal is already settled.
    if (!key.hasKey()) {
        verdict.refusal = Minisign::describe(Minisign::Result::NoKey);
        return verdict;
    }
    if (!signature) {
        verdict.refusal = QStringLiteral("It is not signed.");
        return verdict;
    }
    const Minisign::Result result = check(*signature, comment);
    if (result != Minisign::Result::Valid) verdict.refusal = Minisign::describe(result);
    return verdict;
}

QString otherFile(const Binding& binding, const QString& file) {
    return QStringLiteral("It is signed as \"%1\", not as \"%2\".").arg(binding.file, file);
}

} // namespace

QString comment(const QString& file, const QString& version) {
    return kFileKey + file + u'\t' + kVersionKey + version;
}

std::optional<Binding> parse(const QString& trustedComment) {
    const QStringList parts = trustedComment.split(u'\t');
    // Exactly two parts, in this order: a further tab anywhere makes three and the comment is no
    // binding.
    if (parts.size() != 2 || !parts[0].startsWith(kFileKey) || !parts[1].startsWith(kVersionKey))
        return std::nullopt;
    Binding binding{parts[0].mid(kFileKey.size()), parts[1].mid(kVersionKey.size())};
    // A Verdict shows "no binding" by empty fields, so a comment with an empty file or version
    // must not count as one.
    if (binding.file.isEmpty() || binding.version.isEmpty()) return std::nullopt;
    return binding;
}

QString targetFile(const QString& target) {
    QString file = target;
    // Done before the loop, so that leading backslashes are stripped too: "\Help\A.htm" becomes
    // "/Help/A.htm", then "Help/A.htm".
    file.replace(u'\\', u'/');
    while (file.startsWith(u'/'))
        file.remove(0, 1);
    return file;
}

QString trimmedVersion(const QString& text) {
    qsizetype end = text.size();
    // Only line ends go, however many there are. A trailing blank stays, and versionFields() then
    // refuses the text.
    while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n'))
        --end;
    return text.left(end);
}

std::optional<QStringList> versionFields(const QString& text) {
    const QStringList fields = trimmedVersion(text).split(u'.');
    for (const QString& field : fields) {
        // split() gives one empty field for an empty text and an empty field within "2..1" or
        // after "2.0.", so this test refuses all three.
        if (field.isEmpty()) return std::nullopt;
        for (const QChar c : field)
            if (c < u'0' || c > u'9') return std::nullopt;
    }
    return fields;
}

std::optional<int> compareVersions(const QString& a, const QString& b) {
    const std::optional<QStringList> x = versionFields(a);
    const std::optional<QStringList> y = versionFields(b);
    if (!x || !y) return std::nullopt;
    const qsizetype count = qMax(x->size(), y->size());
    for (qsizetype i = 0; i < count; ++i) {
        const int order = compareFields(i < x->size() ? QStringView(x->at(i)) : QStringView(),
                                        i < y->size() ? QStringView(y->at(i)) : QStringView());
        if (order != 0) return order;
    }
    return 0;
}

bool isNewer(const QString& published, const QString& running) {
    const std::optional<int> order = compareVersions(published, running);
    return order && *order > 0;
}

namespace {

Verdict offered(const Minisign& key, const std::optional<QByteArray>& signature, const Check& check,
                const QString& file, const QString& version) {
    QString text;
    Verdict verdict = signatureOf(key, signature, check, &text);
    // The comment is read only past this point, since its words count for nothing until the
    // signature over them is valid.
    if (!verdict.passed()) return verdict;
    const std::optional<Binding> binding = parse(text);
    if (!binding) {
        verdict.refusal = QStringLiteral("Its signature does not name the file and the version it is for.");
    } else if (binding->file != file) {
        verdict.refusal = otherFile(*binding, file);
    } else if (!version.isEmpty() && binding->version != version) {
        verdict.refusal =
            QStringLiteral("It is signed for version %1, not for %2.").arg(binding->version, version);
    } else {
        verdict.binding = *binding;
    }
    return verdict;
}

} // namespace

Verdict checkOffered(const Minisign& key, const QByteArray& data, const std::optional<QByteArray>& signature,
                     const QString& file, const QString& version) {
    // Prehashed only, as every file of a release: the same rule as for a payload that streams.
    return offered(
        key, signature,
        [&](const QByteArray& sig, QString* text) {
            return key.verify(data, sig, text, Minisign::Legacy::Refused);
        },
        file, version);
}

Verdict checkOfferedHash(const Minisign& key, const QByteArray& prehash,
                         const std::optional<QByteArray>& signature, const QString& file,
                         const QString& version) {
    return offered(
        key, signature,
        [&](const QByteArray& sig, QString* text) { return key.verifyPrehashed(prehash, sig, text); }, file,
        version);
}

Verdict checkInstalledFile(const Minisign& key, const QString& path,
                           const std::optional<QByteArray>& signature, const QString& file) {
    QString text;
    Verdict verdict = signatureOf(
        key, signature,
        [&](const QByteArray& sig, QString* comment) {
            // A file that cannot be read becomes a result like the others, so signatureOf() turns
            // it into a refusal.
            const std::optional<QByteArray> hash = Minisign::hashFile(path);
            return hash ? key.verifyPrehashed(*hash, sig, comment) : Minisign::Result::Unreadable;
        },
        &text);
    if (!verdict.passed()) return verdict;
    // Without a binding the verdict still passes, so a caller must be ready for empty fields. The
    // version is handed back but not compared with anything.
    if (const std::optional<Binding> binding = parse(text)) {
        if (binding->file != file)
            verdict.refusal = otherFile(*binding, file);
        else
            verdict.binding = *binding;
    }
    return verdict;
}

QString refusedText(const QString& file, const QString& refusal) {
    return QStringLiteral("\"%1\" was refused. %2").arg(file, refusal);
}

} // namespace ReleaseBinding
