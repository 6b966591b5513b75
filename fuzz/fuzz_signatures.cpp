// Signature files and their trusted comments: the reader takes only what the key signed, and a
// release file passes only when its signature's binding names it.
#include "FuzzSupport.h"

#include "TestSigner.h"
#include "platform/Minisign.h"
#include "platform/ReleaseBinding.h"

#include <QRegularExpression>

namespace {

// Made on the first call and kept for the process, so every input meets the same key pair.
const TestSigner& signer() {
    static const TestSigner s = TestSigner::fixed();
    return s;
}
// Holds the public half of signer()'s key, so whatever signer() signs has to verify here.
const Minisign& key() {
    static const Minisign k(signer().publicKey());
    return k;
}
// readSignatureFile accepts a pass only for these bytes under this file name and version.
const QByteArray kData("the payload of a release\n");
const QString kFile = QStringLiteral("Tesquil_120");
const QString kVersion = QStringLiteral("2.0");

// A signature file as it comes: whatever it holds, a valid one binds the data it was made for.
void readSignatureFile(const QByteArray& signature) {
    QString comment;
    const Minisign::Result result = key().verify(kData, signature, &comment);
    // The text is dropped; the call only runs the description for whatever result the input gives.
    Minisign::describe(result);
    // Hashes the same bytes that verify() was given, so the two results can be compared below.
    Minisign::Prehash hash;
    hash.add(kData);
    const QByteArray prehash = hash.finish();
    QString prehashedComment;
    const Minisign::Result prehashed = key().verifyPrehashed(prehash, signature, &prehashedComment);
    if (result == Minisign::Result::Valid) {
        // One added byte already makes other data, which the same signature must not cover.
        FUZZ_CHECK(key().verify(kData + 'x', signature) != Minisign::Result::Valid,
                   QStringLiteral("a signature valid for other data"));
        FUZZ_CHECK(!comment.contains(u'\n'), QStringLiteral("a trusted comment of two lines"));
    }
    // Checked one way only: a legacy signature can be valid for the data and still fail by
    // prehash.
    if (prehashed == Minisign::Result::Valid)
        FUZZ_CHECK(result == Minisign::Result::Valid && prehashedComment == comment,
                   QStringLiteral("the prehash and the data disagree"));

    const ReleaseBinding::Verdict verdict =
        ReleaseBinding::checkOffered(key(), kData, signature, kFile, kVersion);
    if (verdict.passed()) {
        FUZZ_CHECK(prehashed == Minisign::Result::Valid,
                   QStringLiteral("a file passed on a legacy or bad signature"));
        // Parsed afresh from the comment verify() returned, so the verdict is held against the
        // signed text and not only against its own binding.
        const std::optional<ReleaseBinding::Binding> b = ReleaseBinding::parse(comment);
        FUZZ_CHECK(b && b->file == kFile && b->version == kVersion && verdict.binding.file == kFile &&
                       verdict.binding.version == kVersion,
                   QStringLiteral("a file passed for another binding: ") + comment);
    }
    // An empty version asks for no particular one, so the binding itself has to state it.
    const ReleaseBinding::Verdict any =
        ReleaseBinding::checkOffered(key(), kData, signature, kFile, QString());
    if (any.passed())
        FUZZ_CHECK(!any.binding.version.isEmpty(), QStringLiteral("a binding without a version"));
    // The verdict is dropped; this only runs the path that starts from a hash.
    ReleaseBinding::checkOfferedHash(key(), prehash, signature, kFile, kVersion);
}

// A comment the maker signs: it reads back whole, and binds exactly what it names.
void signComment(const QByteArray& comment, const QByteArray& data) {
    // The trusted comment is a single line of the signature file, so one with a line break could
    // not read back whole.
    if (comment.contains('\n') || comment.contains('\r')) return;
    const QByteArray signature = signer().sign(data, "ED", comment);
    QString read;
    FUZZ_CHECK(key().verify(data, signature, &read) == Minisign::Result::Valid,
               QStringLiteral("a signature of ours does not verify"));
    // Compared as decoded text, since invalid UTF-8 becomes replacement characters and the bytes
    // need not come back.
    FUZZ_CHECK(read == QString::fromUtf8(comment), QStringLiteral("the trusted comment reads otherwise"));
    const std::optional<ReleaseBinding::Binding> b = ReleaseBinding::parse(read);
    if (b) {
        // Parsing and building must be inverses: a text that parses is exactly the one built from
        // its two fields.
        FUZZ_CHECK(ReleaseBinding::comment(b->file, b->version) == read,
                   QStringLiteral("a binding is not its comment"));
        FUZZ_CHECK(ReleaseBinding::checkOffered(key(), data, signature, b->file, b->version).passed(),
                   QStringLiteral("a file refused for the binding it has"));
        // One more character is enough to be refused, in the name here and in the version next: a
        // binding for 2.0 must not pass for 2.01.
        FUZZ_CHECK(!ReleaseBinding::checkOffered(key(), data, signature, b->file + u'x', b->version).passed(),
                   QStringLiteral("a file passed as another file"));
        FUZZ_CHECK(!ReleaseBinding::checkOffered(key(), data, signature, b->file, b->version + u'1').passed(),
                   QStringLiteral("a file passed for another version"));
    } else {
        FUZZ_CHECK(!ReleaseBinding::checkOffered(key(), data, signature, kFile, QString()).passed(),
                   QStringLiteral("a file passed without a binding"));
    }
    // The legacy form, signing the data itself, is never taken for a release file.
    const QByteArray legacy = signer().sign(data, "Ed", comment);
    // Where b is set, data, comment and file name are those that passed above, so only the
    // signature's form can cause the refusal.
    FUZZ_CHECK(!ReleaseBinding::checkOffered(key(), data, legacy, b ? b->file : kFile, QString()).passed(),
               QStringLiteral("a legacy signature passed"));
}

// A public key as the build setting or a file gives it.
void readKey(const QByteArray& text) {
    const Minisign k(QString::fromUtf8(text));
    if (!k.hasKey()) {
        // Even a proper signature must give NoKey here, not Valid and not a complaint about the
        // signature.
        FUZZ_CHECK(k.verify(kData, signer().sign(kData)) == Minisign::Result::NoKey,
                   QStringLiteral("no key verified"));
        return;
    }
    static const QRegularExpression id(QStringLiteral("^[0-9A-F]{16}$"));
    FUZZ_CHECK(id.match(k.keyId()).hasMatch(), QStringLiteral("a key id: ") + k.keyId());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A first byte of 4 gives 4 % 3 = 1, so the rest goes to signComment as a comment, a NUL and
    // the data.
    Fuzz::Input input(Fuzz::bytes(data, size));
    // The first byte chooses what the rest is.
    switch (input.byte() % 3) {
    case 0:
        readSignatureFile(input.rest());
        break;
    case 1: {
        // Taken before rest(), which hands over what this leaves.
        const QByteArray comment = input.part('\0');
        signComment(comment, input.rest());
        break;
    }
    default:
        readKey(input.rest());
        break;
    }
    return 0;
}
