#include "platform/ReleaseBinding.h"

#include <QStringList>

namespace ReleaseBinding {

namespace {

const QString kFileKey = QStringLiteral("file:");
const QString kVersionKey = QStringLiteral("version:");

// The number a text starts with, read as far as it goes on: "0.09" 0.09, "3abc" 3, "x" 0.
double leadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    QString number;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) number += text[i++];
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
        } else if (c == u'.' && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

// The signature checked; the trusted comment of a valid one, or why it is not.
Verdict signatureOf(const Minisign& key, const QByteArray& data, const std::optional<QByteArray>& signature,
                    QString* comment) {
    Verdict verdict;
    if (!key.hasKey()) {
        verdict.refusal = Minisign::describe(Minisign::Result::NoKey);
        return verdict;
    }
    if (!signature) {
        verdict.refusal = QStringLiteral("It is not signed.");
        return verdict;
    }
    const Minisign::Result result = key.verify(data, *signature, comment);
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
    if (parts.size() != 2 || !parts[0].startsWith(kFileKey) || !parts[1].startsWith(kVersionKey))
        return std::nullopt;
    Binding binding{parts[0].mid(kFileKey.size()), parts[1].mid(kVersionKey.size())};
    if (binding.file.isEmpty() || binding.version.isEmpty()) return std::nullopt;
    return binding;
}

QString targetFile(const QString& target) {
    QString file = target;
    file.replace(u'\\', u'/');
    while (file.startsWith(u'/'))
        file.remove(0, 1);
    return file;
}

bool isNewer(const QString& published, const QString& running) {
    if (published == running) return false;
    return !(leadingNumber(running.right(4)) > leadingNumber(published.right(4)));
}

Verdict checkOffered(const Minisign& key, const QByteArray& data, const std::optional<QByteArray>& signature,
                     const QString& file, const QString& version) {
    QString text;
    Verdict verdict = signatureOf(key, data, signature, &text);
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

Verdict checkInstalled(const Minisign& key, const QByteArray& data,
                       const std::optional<QByteArray>& signature, const QString& file) {
    QString text;
    Verdict verdict = signatureOf(key, data, signature, &text);
    if (!verdict.passed()) return verdict;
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
