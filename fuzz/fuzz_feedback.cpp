// The feedback pages: the transactions list, the pass value after the user's ID, and the post
// made of what they held.
#include "FuzzSupport.h"

#include "feedback/Feedback.h"

namespace {
// Takes one input as the page for the feedback readers and checks that their results agree:
// ReadTransactions and ParseTransactions must count the same rows, and Transactions holds one
// entry more, as rows are numbered from 1. The same page then gives the pass value, the rows get a
// type and a comment, and FeedbackBody turns that state into the post whose fields are counted.
bool digits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString page = Fuzz::text(Fuzz::bytes(data, size));

    Feedback::State st;
    const Feedback::TransactionsPage read = Feedback::ReadTransactions(page);
    const int count = Feedback::ParseTransactions(st, page);
    FUZZ_CHECK(read.TransCount == count, QStringLiteral("the dialog keeps the rows read"));
    FUZZ_CHECK(count == st.TransCount && st.Transactions.size() == count + 1,
               QStringLiteral("the count is the rows read"));
    for (int r = 1; r <= count; ++r) {
        const FeedbackTransaction& t = st.Transactions[r];
        FUZZ_CHECK(digits(t.ItemNum) && digits(t.TransID), QStringLiteral("row %1: an item or transaction "
                                                                          "number of more than digits")
                                                               .arg(r));
    }
    Feedback::Load_Transactions(st);

    const QString user = QStringLiteral("upstart");
    st.PassKey = Feedback::GetSigninPassKey(page, user);
    // Comments come from the page's own item names, so a & or = in a name reaches FeedbackBody as
    // part of a value.
    for (int r = 1; r <= count; ++r) {
        st.Transactions[r].FeedbackType = QStringLiteral("positive");
        st.Transactions[r].Comment = st.Transactions[r].ItemName.left(Feedback::kMaxCommentLength);
    }
    // Whatever the page held, the post has exactly its own fields, each one name and one value.
    const QString body = Feedback::FeedbackBody(user, st);
    // An & left bare in a value would add a part here. Two rows must give 3 + 6 * 2 = 15 parts,
    // and no rows 3.
    const QStringList fields = body.split(u'&');
    FUZZ_CHECK(fields.size() == 3 + 6 * count,
               QStringLiteral("the post has %1 fields for %2 rows").arg(fields.size()).arg(count));
    for (const QString& field : fields)
        FUZZ_CHECK(field.count(u'=') == 1, QStringLiteral("a field of the post: ") + field);
    return 0;
}
