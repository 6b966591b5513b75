// The published version (VerNum.dat): read as the version check reads it, and ordered as every
// install decision orders versions.
#include "FuzzSupport.h"

#include "ProgramInfo.h"
#include "platform/ReleaseBinding.h"
#include "update/VersionCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ReleaseBinding;
    Fuzz::Input input(Fuzz::bytes(data, size));
    // The file, and after a NUL another version to order it against.
    const QString published = Fuzz::text(input.part('\0'));
    // Must come after part(), as it takes what that left.
    const QString other = Fuzz::text(input.rest());

    const QString trimmed = trimmedVersion(published);
    FUZZ_CHECK(trimmedVersion(trimmed) == trimmed, QStringLiteral("trimming twice trims more"));
    const std::optional<QStringList> fields = versionFields(published);
    // Two missing results are equal as well, so text that is no version must stay so after
    // trimming.
    FUZZ_CHECK(fields == versionFields(trimmed), QStringLiteral("a line end changes the version"));
    if (fields) {
        FUZZ_CHECK(!fields->isEmpty(), QStringLiteral("a version of no fields"));
        FUZZ_CHECK(compareVersions(published, published) == 0,
                   QStringLiteral("a version not equal to itself"));
        FUZZ_CHECK(!isNewer(published, published), QStringLiteral("a version newer than itself"));
    }

    // The program's own version is compared too, so the order is tried against a real version even
    // when the input's second part is none.
    for (const QString& running : {other, kProgramVersion}) {
        const std::optional<int> ab = compareVersions(published, running);
        const std::optional<int> ba = compareVersions(running, published);
        // An order exists exactly when both sides have fields; one unreadable side leaves no
        // result.
        FUZZ_CHECK(ab.has_value() == (fields && versionFields(running)),
                   QStringLiteral("compared a non-version"));
        FUZZ_CHECK(ab.has_value() == ba.has_value(), QStringLiteral("an order one way only"));
        // Only the signs are compared: a positive result one way needs a negative one back, and 0
        // needs 0.
        if (ab)
            FUZZ_CHECK((*ab > 0) == (*ba < 0) && (*ab == 0) == (*ba == 0),
                       QStringLiteral("the order is not antisymmetric"));
        const bool newer = isNewer(published, running);
        // Versions that cannot be compared must give false, so an unreadable one never counts as
        // newer.
        FUZZ_CHECK(newer == (ab && *ab > 0), QStringLiteral("newer is not the order's"));
        FUZZ_CHECK(!(newer && isNewer(running, published)), QStringLiteral("each newer than the other"));
        FUZZ_CHECK(Update::IsNewer(published, running) == newer, QStringLiteral("two rules for newer"));
    }

    // Bound to the version it names: the binding reads back whatever the version's text.
    const std::optional<Binding> b = parse(comment(kVersionFile, trimmed));
    // An empty version or one holding a tab is still parsed above, but need not read back.
    if (!trimmed.isEmpty() && !trimmed.contains(u'\t'))
        FUZZ_CHECK(b && b->file == kVersionFile && b->version == trimmed,
                   QStringLiteral("the binding does not read back"));
    return 0;
}
