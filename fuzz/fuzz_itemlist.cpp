// The item list file ("Auction Items.dat"), as the program and the uninstaller read it.
#include "FuzzSupport.h"

#include "items/ItemListFormat.h"
#include "platform/ItemListNumbers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = Fuzz::bytes(data, size);
    using ItemListFormat::Damage;

    AuctionItemList fresh;
    Damage damage = Damage::None;
    const bool read = ItemListFormat::decode(bytes, fresh, &damage);

    // A reload reads over the list it replaces, reusing its strings: it must come out as a
    // first read does, whatever the earlier list held.
    static AuctionItemList reused;
    Damage again = Damage::None;
    const QByteArray before = ItemListFormat::encode(reused);
    const bool readAgain = ItemListFormat::decode(bytes, reused, &again);
    FUZZ_CHECK(read == readAgain && damage == again, QStringLiteral("a reload reads as a first read"));
    if (read) {
        FUZZ_CHECK(ItemListFormat::encode(reused) == ItemListFormat::encode(fresh),
                   QStringLiteral("a reload holds what a first read holds"));
    } else {
        FUZZ_CHECK(ItemListFormat::encode(reused) == before,
                   QStringLiteral("a file that does not read leaves the list alone"));
    }

    if (read) {
        const std::optional<int> count = ItemListFormat::headerCount(fresh[0].ItemNum);
        FUZZ_CHECK(count && fresh.size() - 1 <= *count, QStringLiteral("never more items than counted"));
        // The format reads no bytes as an empty list; the list's loader tells a 0-byte file as damage.
        if (damage == Damage::None && !bytes.isEmpty()) {
            FUZZ_CHECK(fresh.size() - 1 == *count, QStringLiteral("a whole list holds its count"));
            FUZZ_CHECK(ItemListFormat::encode(fresh) == bytes,
                       QStringLiteral("a whole list re-encodes byte for byte"));
        }
    }

    // The uninstaller's reader takes only a list as a save writes it, and names its items.
    if (const std::optional<QStringList> numbers = ItemListNumbers::read(bytes)) {
        FUZZ_CHECK(read && damage == Damage::None,
                   QStringLiteral("the item numbers come of a whole list only"));
        FUZZ_CHECK(numbers->size() == fresh.size() - 1, QStringLiteral("one number per item"));
        for (qsizetype i = 0; i < numbers->size(); ++i)
            FUZZ_CHECK(numbers->at(i) == fresh[i + 1].ItemNum,
                       QStringLiteral("item %1: \"%2\" read as \"%3\"")
                           .arg(i + 1)
                           .arg(fresh[i + 1].ItemNum, numbers->at(i)));
    }
    return 0;
}
