/*
 * Runs the eBay feedback dialog: it signs in, downloads the transactions still awaiting feedback,
 * lets rows be marked with a type and a comment, and posts them in one request. Transactions and
 * the grid share row numbers from 1 to TransCount, with row 0 as the header. GetTrans_Click has to
 * come first, since it fills both the rows and the PassKey that the post carries. A lone negative
 * mark goes to the browser instead of the post. The comment texts come from two files, and the
 * chosen list and line are remembered in the settings.
 */
#include "feedback/Feedback.h"

#include "BusyText.h"
#include "Context.h"
#include "ErrorNote.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "Waits.h"
#include "platform/BrowserPort.h"
#include "platform/Clipboard.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"
#include "platform/TransferChannel.h"
#include "platform/WholeFile.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/SignInExchange.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace Feedback {

namespace {

const QString kCgiPath = QStringLiteral("/aw-cgi/eBayISAPI.dll");
constexpr auto CI = Qt::CaseInsensitive;

// Sets a flag for a scope (the dialog's own wait guard).
class Raise {
public:
    // Keeps the value found on entry and puts that back, so a guard inside another one does not
    // lower the outer flag.
    explicit Raise(bool& flag) : flag_(flag), found_(flag) { flag_ = true; }
    ~Raise() { flag_ = found_; }
    Raise(const Raise&) = delete;
    Raise& operator=(const Raise&) = delete;

private:
    bool& flag_;
    bool found_;
};

// ASCII digits alone, because placesOf computes with the distance from '0'; QChar::isDigit would
// also accept digits of other scripts.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The old Trim: blanks only, not other white space.
QString trimBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u' ')
        ++start;
    while (end > start && text[end - 1] == u' ')
        --end;
    return text.mid(start, end - start);
}

// The value after "=": a quoted text up to its closing quote, else the text up to the next
// ">", blanks trimmed. pos is where the "=" stands and moves to the quote or the ">" that ends
// the value. Nothing when the end marker is missing.
std::optional<QString> valueAfterEquals(const QString& page, qsizetype& pos) {
    qsizetype p = pos + 1;
    while (p < page.size() && page[p] == u' ')
        ++p;
    if (p >= page.size()) return std::nullopt;
    // For = " joe "> the result is joe and pos rests on the closing quote. An empty quoted value
    // gives an empty string, not nullopt, so callers can tell it from a broken page.
    if (page[p] == u'"') {
        const qsizetype close = page.indexOf(u'"', p + 1);
        if (close < 0) return std::nullopt;
        pos = close;
        return trimBlanks(page.mid(p + 1, close - p - 1));
    }
    const qsizetype gt = page.indexOf(u'>', p);
    if (gt < 0) return std::nullopt;
    pos = gt;
    return trimBlanks(page.mid(p, gt - p));
}

// "name=", then the input's name, then "value", then the digits after it. pos moves to the end
// of the digits. Nothing when any of them is missing or the page ends before a digit.
std::optional<QString> digitsOfInput(const QString& page, qsizetype& pos, const QString& input) {
    // Each search starts at the previous hit, so the parts have to stand on the page in this
    // order. pos is changed on success alone.
    qsizetype p = page.indexOf(QLatin1String("name="), pos, CI);
    if (p < 0) return std::nullopt;
    p = page.indexOf(input, p, CI);
    if (p < 0) return std::nullopt;
    p = page.indexOf(QLatin1String("value"), p, CI);
    if (p < 0) return std::nullopt;
    p += 5;
    // Skips the equals sign, a quote or whatever else stands before the number, so value="123" and
    // value=123 both give 123.
    while (p < page.size() && !isDigit(page[p]))
        ++p;
    if (p >= page.size()) return std::nullopt;
    const qsizetype start = p;
    while (p < page.size() && isDigit(page[p]))
        ++p;
    pos = p;
    return page.mid(start, p - start);
}

// Where each number first and second stands in the page (-1 when it does not), in one pass
// over the page for each length of number, not a search from the page's start for each.
using Places = std::pair<qsizetype, qsizetype>;
// Groups the numbers by length and slides a window of that many digits over the page, comparing
// its value with the whole group at once. Matches inside longer digit runs count too: 45 is found
// in 3456.
QHash<QString, Places> placesOf(const QString& page, const QList<QString>& numbers) {
    QHash<QString, Places> places;
    QHash<int, QHash<quint64, QString>> byLength;
    for (const QString& n : numbers) {
        if (places.contains(n)) continue;
        places.insert(n, {-1, -1});
        // Up to 18 digits fit a rolling value; a longer number is looked for as text.
        if (n.size() > 18) {
            const qsizetype first = page.indexOf(n, 0, CI);
            // Searching from first + 1 lets the second match overlap the first, as the rolling
            // search below does.
            places[n] = {first, first < 0 ? -1 : page.indexOf(n, first + 1, CI)};
            continue;
        }
        // Within one length equal values mean equal digits, so leading zeros cause no mix-up: 007
        // and 7 sit in different groups.
        byLength[int(n.size())].insert(n.toULongLong(), n);
    }
    for (auto length = byLength.cbegin(); length != byLength.cend(); ++length) {
        const int len = length.key();
        // Becomes 10 to the power len - 1, which strips the leading digit of a full window. With
        // len 3, drop is 100: from 123 the next digit 4 gives 123 % 100 * 10 + 4 = 234.
        quint64 drop = 1;
        for (int k = 1; k < len; ++k)
            drop *= 10;
        quint64 value = 0;
        int run = 0;
        for (qsizetype i = 0; i < page.size(); ++i) {
            // A character that is no digit starts the window afresh, so a number never matches
            // across a gap or a tag.
            if (!isDigit(page[i])) {
                run = 0;
                value = 0;
                continue;
            }
            value = (run >= len ? value % drop : value) * 10 + quint64(page[i].unicode() - u'0');
            if (++run < len) continue;
            const auto wanted = length->constFind(value);
            if (wanted == length->cend()) continue;
            Places& at = places[*wanted];
            // i is the last digit of the match, so its start is i - len + 1. Third and later
            // places are ignored.
            if (at.first < 0)
                at.first = i - len + 1;
            else if (at.second < 0)
                at.second = i - len + 1;
        }
    }
    return places;
}

// The text after the tag that follows the item number's second occurrence.
QString itemNameAfter(const QString& page, const Places& places) {
    // From 12345 <b>Old lamp</b> at the second occurrence this takes Old lamp. A missing
    // occurrence or bracket gives an empty name.
    if (places.first < 0 || places.second < 0) return {};
    const qsizetype lt = page.indexOf(u'<', places.second);
    if (lt < 0) return {};
    const qsizetype gt = page.indexOf(u'>', lt);
    if (gt < 0) return {};
    const qsizetype next = page.indexOf(u'<', gt + 1);
    if (next < 0) return {};
    return page.mid(gt + 1, next - gt - 1);
}

// Where "ouser" and each number first stand: a number n's is the first "ouser" whose digits
// begin with n's. A count stops at 32767, so five digits are enough.
QHash<QString, qsizetype> firstUserFields(const QString& page) {
    QHash<QString, qsizetype> first;
    const QLatin1String word("ouser");
    for (qsizetype p = page.indexOf(word, 0, CI); p >= 0; p = page.indexOf(word, p + 1, CI)) {
        QString digits;
        for (qsizetype d = p + word.size(); d < page.size() && digits.size() < 5 && isDigit(page[d]); ++d) {
            digits += page[d];
            // Looks up the place already stored and falls back to p, so the earliest one stays. A
            // first "ouser12" is entered under both 1 and 12; a later "ouser1" does not change the
            // entry for 1.
            first.insert(digits, first.value(digits, p));
        }
    }
    return first;
}

struct Reply {
    bool ok = false; // the request went out and was answered without an HTTP error
    QString page;
};

// One exchange on the page channel; the caller holds DLBusy. A busy channel is left alone:
// nothing is sent and the reply is empty.
Reply exchange(Context& ctx, const PageRequest& request) {
    // Asked before the fetch, because afterwards the channel's codes could belong to an exchange
    // that was already running.
    const bool free = PageChannel::maySend(ctx);
    const QString page = PageChannel::fetch(ctx, request);
    const TransferChannel* channel = ctx.site().ITCUpdate();
    if (!free || channel->responseCode() != 0 || channel->httpStatus() >= 400) return {};
    return {true, page};
}

// Any other type, "none" among them, gives 0.
int pictureFor(const QString& type) {
    if (type == QLatin1String("positive")) return kPositiveImage;
    if (type == QLatin1String("negative")) return kNegativeImage;
    if (type == QLatin1String("neutral")) return kNeutralImage;
    return 0;
}

void showRow(State& st, int r) {
    const FeedbackTransaction& t = st.Transactions[r];
    // The picture goes to the current cell, so the row and column are set first. This moves the
    // grid's own position, which is why FBItems_Click reads row and rowSel before it marks
    // anything.
    st.FBItems.setRow(r);
    st.FBItems.setCol(0);
    st.FBItems.setCellPicture(pictureFor(t.FeedbackType));
}

void unmark(State& st, int r) {
    FeedbackTransaction& t = st.Transactions[r];
    // "none" is both what the other methods test for an unmarked row and the text FeedbackBody
    // sends for it.
    t.FeedbackType = QStringLiteral("none");
    t.Comment.clear();
    showRow(st, r);
    st.FBItems.setTextMatrix(r, 1, QStringLiteral("NONE"));
}

void mark(State& st, int r) {
    FeedbackTransaction& t = st.Transactions[r];
    t.FeedbackType = st.CommentType;
    // The text is copied into the row, so switching lists or deleting the comment later leaves
    // rows already marked as they are. With no comment selected the row gets an empty one.
    t.Comment = st.FBCommentsIndex >= 0 && st.FBCommentsIndex < st.FBComments.size()
                    ? st.FBComments[st.FBCommentsIndex]
                    : QString();
    showRow(st, r);
    st.FBItems.setTextMatrix(r, 1, st.BuySell == 1 ? QStringLiteral("SELL") : QStringLiteral("BUY"));
}

// Needed again after FBItems is cleared, as Load_Transactions does.
void writeHeader(State& st) {
    const QStringList headers = {QStringLiteral("C"), QStringLiteral("Buy/Sell"), QStringLiteral("User ID"),
                                 QStringLiteral("Item Number"), QStringLiteral("Item Name")};
    for (int c = 0; c < headers.size(); ++c)
        st.FBItems.setTextMatrix(0, c, headers[c]);
}

QString settingKeyOf(int list) {
    return QString::fromLatin1(list == 0 ? Catalogue::Options::FeedbackBuyer
                                         : Catalogue::Options::FeedbackSeller);
}

QString optionsSection() {
    return QString::fromLatin1(Catalogue::Options::Section);
}

void reportCommentFailure(Context& ctx, State& st, const QString& failed, const QString& reason) {
    const QString text = failed + QStringLiteral(" - ") + reason;
    st.FBMsgLab.setText(text);
    OpLog::Write(ctx, QStringLiteral(" - ") + text);
}

const QString kNotSaved = QStringLiteral("Comment Not Saved");
const QString kNotDeleted = QStringLiteral("Comment Not Deleted");

// The lines of a file in file order; nothing when it does not exist or cannot be read.
std::optional<QStringList> readLines(const QString& path) {
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    QString text = Cp1252::decodeUtf8OrCp1252(f.readAll());
    // Tested after reading: a file that broke off halfway counts as unreadable, so AddFBCom_Click
    // does not write back a part of it.
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(u'\n');
    // The line break at the end of the file would otherwise count as one more, empty line:
    // "a\r\nb\r\n" splits into a, b and an empty text.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Whole or not at all; a failure is said on the dialog's status line and in the log, as the
// item comments say theirs ("Comment Not Saved - ...").
bool writeLines(Context& ctx, State& st, const QString& path, const QStringList& lines,
                const QString& failed) {
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    QString error;
    if (WholeFile::write(path, text.toUtf8(), &error)) return true;
    reportCommentFailure(ctx, st, failed, WholeFile::failureReason(path, error));
    return false;
}

} // namespace

// Returns true when feedback may be started: the page channel is not busy and no bid is pending. A
// pending bid is told on the main status line, with a sound if that option is on.
bool MnuTitleGetTransactions_Click(Context& ctx) {
    if (PageChannel::refuseWhileBusy(ctx)) return false;
    if (ctx.bidding.BidPending) {
        ctx.MsgLab().setText(BusyText::bidPending());
        if (ReadOptionFlag(ctx, QString::fromLatin1(Catalogue::Options::Sound),
                           Catalogue::Options::SoundDefault))
            SoundEffects(ctx, QStringLiteral("General"), 1);
        return false;
    }
    return true;
}

void Form_Load(Context& ctx, State& st) {
    st.Caption.setText(kCaption + QStringLiteral(" For ") + ctx.settings.CurrentUser);
    st.FBMsgLab.setText(kStatusIdle);
    st.TTLab.setText(QStringLiteral("Comments to Leave = 0 "));
    writeHeader(st);
    const auto index = ReadSettingInteger(ctx, QString::fromLatin1(kAppName), optionsSection(),
                                          QString::fromLatin1(Catalogue::Options::BuySellIndex),
                                          Catalogue::Options::BuySellIndexDefault);
    // Another stored value, or none, leaves the list as it was in the state.
    if (index && (*index == 0 || *index == 1)) BuySell_Click(ctx, st, int(*index));
    FBType_Click(st, 0);
    // Disabled on the first load alone; Loaded then tells Form_Unload that there is something to
    // undo.
    if (!st.Loaded && ctx.ports.mainWindow) ctx.mainWindow().setEnabled(false);
    st.Loaded = true;
}

void Form_Unload(Context& ctx, State& st) {
    // Makes a second unload harmless, so the main window is not enabled twice.
    if (!st.Loaded) return;
    st.Loaded = false;
    // Just the borrowed pointer is dropped; the sink itself belongs to ctx.feedback.
    st.IESink = nullptr;
    if (ctx.ports.mainWindow) ctx.mainWindow().setEnabled(true);
}

// Returns whether the dialog may close. During a sign-in, download or post it may not, because
// those calls still work on st.
bool Exit_Click(Context& ctx, State& st) {
    if (st.Waiting) return false;
    Form_Unload(ctx, st);
    return true;
}

QString TransactionsUrl(const Context& ctx) {
    return SiteHosts::url(ctx, SiteHost::Feedback,
                          QStringLiteral("/aw-cgi/eBayISAPI.dll?GetAndShowTransactions&userid=") +
                              General::URLEncode(ctx.settings.CurrentUser) +
                              QStringLiteral("&otheruserid=default&item=0&nflw=1&page=1"));
}

QString SignInBody(const QString& userId, const QString& password) {
    return SignInExchange::formBody(SignInExchange::welcomeFields(), userId, password);
}

QString FeedbackBody(const Context& ctx, const State& st) {
    return FeedbackBody(ctx.settings.CurrentUser, st);
}

QString FeedbackBody(const QString& CurrentUser, const State& st) {
    using General::URLEncode;
    QString body = QStringLiteral("MfcISAPICommand=LeaveMultipleFeedback&userid=") + URLEncode(CurrentUser) +
                   QStringLiteral("&pass=") + URLEncode(st.PassKey);
    // Unmarked rows are sent as well, with their type as it stands. Fields carry the row number,
    // so row 1 gives ouser1, i1, transactid1, confirm1, which1 and comment1. The second bound
    // guards against a TransCount larger than the list.
    for (int r = 1; r <= st.TransCount && r < st.Transactions.size(); ++r) {
        const FeedbackTransaction& t = st.Transactions[r];
        const QString n = QString::number(r);
        body += QStringLiteral("&ouser") + n + u'=' + URLEncode(t.OtherUser);
        body += QStringLiteral("&i") + n + u'=' + URLEncode(t.ItemNum);
        body += QStringLiteral("&transactid") + n + u'=' + URLEncode(t.TransID);
        body += QStringLiteral("&confirm") + n + QStringLiteral("=0");
        body += QStringLiteral("&which") + n + u'=' + URLEncode(t.FeedbackType);
        body += QStringLiteral("&comment") + n + u'=' + URLEncode(t.Comment);
    }
    return body;
}

// Reads the numbered groups of form fields one after another, using the running count as the
// number to look for. A transaction is added once its user, item and transaction number were all
// found; the first gap ends the list and keeps what was read before it.
TransactionsPage ReadTransactions(const QString& page) {
    TransactionsPage st;
    const QHash<QString, qsizetype> firstUser = firstUserFields(page);
    for (;;) {
        // The count is held to the 16-bit maximum, so the increment below cannot overflow.
        if (st.TransCount == std::numeric_limits<qint16>::max()) break;
        const QString n = QString::number(st.TransCount);
        // Starts each group at its own "ouser" field rather than where the last group ended.
        qsizetype pos = firstUser.value(n, -1);
        if (pos < 0) break;
        pos = page.indexOf(QLatin1String("Value"), pos, CI);
        if (pos < 0) break;
        pos = page.indexOf(u'=', pos);
        if (pos < 0) break;
        const std::optional<QString> user = valueAfterEquals(page, pos);
        if (!user) break;
        const std::optional<QString> item = digitsOfInput(page, pos, QStringLiteral("i") + n);
        if (!item) break;
        const std::optional<QString> trans = digitsOfInput(page, pos, QStringLiteral("transactid") + n);
        if (!trans) break;
        FeedbackTransaction t;
        t.OtherUser = *user;
        t.ItemNum = *item;
        t.TransID = *trans;
        st.Transactions.append(t);
        ++st.TransCount;
    }
    // Names are looked up after the loop, so that placesOf gets the item numbers together. Two
    // transactions of the same item get the same name.
    QList<QString> numbers;
    for (int r = 1; r < st.Transactions.size(); ++r)
        numbers.append(st.Transactions[r].ItemNum);
    const QHash<QString, Places> places = placesOf(page, numbers);
    for (int r = 1; r < st.Transactions.size(); ++r)
        st.Transactions[r].ItemName = itemNameAfter(page, places.value(st.Transactions[r].ItemNum));
    return st;
}

int ParseTransactions(State& st, const QString& page) {
    TransactionsPage read = ReadTransactions(page);
    // The old rows are replaced even when the page holds none, which leaves the count at 0 and the
    // old marks gone.
    st.Transactions = std::move(read.Transactions);
    st.TransCount = read.TransCount;
    st.TTLab.setText(QStringLiteral("Comments to Leave = ") + QString::number(st.TransCount));
    return st.TransCount;
}

QString GetSigninPassKey(const QString& page, const QString& userId) {
    // An empty text is found at position 0 of any page, so without this test the search would pick
    // up a pass field unconnected with the user.
    if (userId.isEmpty()) return {};
    qsizetype pos = page.indexOf(userId, 0, CI);
    if (pos < 0) return {};
    // Each step goes on from the last hit: after the user id comes "pass", then "value", then the
    // equals sign. For joe ... name=pass value="k1"> the result is k1. A missing step gives an
    // empty key, which GetTrans_Click reports.
    pos = page.indexOf(QLatin1String("pass"), pos, CI);
    if (pos < 0) return {};
    pos = page.indexOf(QLatin1String("value"), pos, CI);
    if (pos < 0) return {};
    pos = page.indexOf(u'=', pos);
    if (pos < 0) return {};
    return valueAfterEquals(page, pos).value_or(QString());
}

void Load_Transactions(State& st) {
    st.FBItems.clear();
    writeHeader(st);
    // One row more than there are transactions, for the header: 25 of them need 26 rows. With ten
    // or fewer the row count is not set here.
    if (st.TransCount > 10) st.FBItems.setRows(st.TransCount + 1);
    for (int r = 1; r <= st.TransCount && r < st.Transactions.size(); ++r) {
        const FeedbackTransaction& t = st.Transactions[r];
        st.FBItems.setTextMatrix(r, 1, QStringLiteral("NONE"));
        st.FBItems.setTextMatrix(r, 2, t.OtherUser);
        st.FBItems.setTextMatrix(r, 3, t.ItemNum);
        st.FBItems.setTextMatrix(r, 4, t.ItemName);
    }
    st.FBItems.refresh();
}

// Returns true once the sign-in form was sent and answered with a page and a status below 400. A
// failure is logged with its reason and shown on the dialog.
bool EBaySignIn(Context& ctx, State& st) {
    OpLog::Write(ctx, QStringLiteral(" - eBay Signin Initiated"));
    st.FBMsgLab.setText(QStringLiteral("Signing In, Please Wait...."));
    const QString user = ctx.settings.CurrentUser;
    // Within the pause after a refusal, or after a sign-in that brought no page, the site is not
    // asked again.
    QString why = QStringLiteral("Not Tried Again So Soon After the Last Failed Sign In");
    if (SiteSession::mayTry(ctx, user)) {
        SignInExchange::Request r;
        r.user = user;
        r.host = SiteHost::Cgi;
        r.firstGet = kCgiPath + QStringLiteral("?SignIn");
        r.fields = SignInExchange::welcomeFields();
        // Tells the exchange which reply is the welcome page; it is not what decides the result
        // here.
        r.accepted = [](const QString& reply) { return SignInExchange::welcomeAt(reply) >= 0; };
        const SignInExchange::Result result = SignInExchange::run(ctx, r);
        // Any page in reply is taken: a refusal shows later, as a list without transactions.
        if (result.formSent && !result.reply.isEmpty() && result.status < 400) return true;
        // Replaces the text about trying too soon, which holds when no attempt was made.
        why = result.failure;
    }
    General::LogFailure(ctx, QStringLiteral(" - Sign In Failed - ") + why);
    st.FBMsgLab.setText(QStringLiteral("Sign In Failed...."));
    return false;
}

bool GetTransactions(Context& ctx, State& st, QString* page) {
    OpLog::Write(ctx, QStringLiteral(" - Getting Transactions"));
    st.FBMsgLab.setText(QStringLiteral("Downloading Transactions...."));
    Reply reply;
    {
        // The lease ends with this block, before the page is parsed, so the channel is held no
        // longer than the exchange takes.
        PageChannel::Lease hold(ctx);
        reply = exchange(ctx, PageRequest(TransactionsUrl(ctx)));
    }
    // Handed out before the checks, so the caller has the page on failure too. It is needed for
    // the pass key, which is read from the list page and not from the sign-in reply.
    if (page) *page = reply.page;
    // Enough to catch errors as well, since exchange returns an empty page for a busy channel, a
    // transfer error or a status of 400 and above.
    if (reply.page.isEmpty()) {
        OpLog::Write(ctx, QStringLiteral(" - Failed to Retrieve Transactions...."));
        st.FBMsgLab.setText(QStringLiteral("Failed to Retrieve Transactions...."));
        return false;
    }
    // An empty list returns false like a failed download; the texts on the status line and in the
    // log tell them apart.
    if (ParseTransactions(st, reply.page) == 0) {
        OpLog::Write(ctx, QStringLiteral(" - No Feedback to Leave"));
        st.FBMsgLab.setText(QStringLiteral("You Have No Feedback to Leave...."));
        return false;
    }
    st.FBMsgLab.setText(QStringLiteral("Download Completed...."));
    return true;
}

void GetTrans_Click(Context& ctx, State& st) {
    if (st.Waiting) return;
    // Stays raised until the method returns on any path, so a second click or Exit during the
    // download is refused.
    Raise waiting(st.Waiting);
    if (!EBaySignIn(ctx, st)) return;
    QString page;
    if (!GetTransactions(ctx, st, &page) || st.TransCount == 0) return;
    Load_Transactions(st);
    st.PassKey = GetSigninPassKey(page, ctx.settings.CurrentUser);
    // The rows are already shown at this point and can be marked, but a post would go out with an
    // empty pass.
    if (st.PassKey.isEmpty()) {
        Dialogs::Message m;
        m.text = QStringLiteral("Error! Can't Find PassKey");
        ctx.dialogs().message(m);
    }
}

void FBItems_MouseDown(Context& ctx, int button, int shift) {
    // Kept for FBItems_Click, which carries no button or shift state of its own and reads
    // GridShift.
    ctx.items.GridButton = qint16(button);
    ctx.items.GridShift = qint16(shift);
}

// Sets the type that the next marks get; rows marked earlier keep theirs. An unknown index changes
// nothing.
void FBType_Click(State& st, int index) {
    switch (index) {
    case 0:
        st.CommentType = QStringLiteral("positive");
        break;
    case 1:
        st.CommentType = QStringLiteral("negative");
        break;
    case 2:
        st.CommentType = QStringLiteral("neutral");
        break;
    default:
        break;
    }
}

void FBItems_Click(Context& ctx, State& st) {
    GridModel& g = st.FBItems;
    const int row = g.row();
    const int rowSel = g.rowSel();
    // Clicks on the header or on blank rows below the last transaction are ignored.
    if (st.TransCount == 0 || row > st.TransCount || row < 1) return;
    if (g.col() != 0) return;
    // This shift state clears the marks of the whole list, not just of the selected rows.
    if (ctx.items.GridShift == 1) {
        for (int r = 1; r <= st.TransCount; ++r)
            unmark(st, r);
        g.refresh();
        return;
    }
    // The selection may have been drawn in either direction and may reach past the last
    // transaction: row 2 with rowSel 6 and 4 transactions gives 2 to 4.
    const int lo = std::max(1, std::min(row, rowSel));
    const int hi = std::min(int(st.TransCount), std::max(row, rowSel));
    // A single row is toggled, whereas a range is just marked: rows in it that already had a mark
    // take the current type and comment.
    if (std::min(row, rowSel) == std::max(row, rowSel)) {
        if (st.Transactions[row].FeedbackType == QLatin1String("none"))
            mark(st, row);
        else
            unmark(st, row);
    } else {
        for (int r = lo; r <= hi; ++r)
            mark(st, r);
    }
    g.refresh();
}

int MarkedCount(const State& st) {
    int marked = 0;
    for (int r = 1; r <= st.TransCount && r < st.Transactions.size(); ++r)
        if (st.Transactions[r].FeedbackType != QLatin1String("none")) ++marked;
    return marked;
}

// Sorts out negatives first, then asks, posts the rows and downloads the list again to see whether
// the post was taken. Each refusal or No returns before anything is sent.
void LeaveCom_Click(Context& ctx, State& st) {
    if (RefuseWhileWaiting(ctx)) return;
    if (st.Waiting || st.TransCount == 0) return;
    const int marked = MarkedCount(st);
    int negative = 0;
    // Stops at the first negative; row numbers start at 1, so 0 can mean none.
    for (int r = 1; r <= st.TransCount && r < st.Transactions.size() && !negative; ++r)
        if (st.Transactions[r].FeedbackType == QLatin1String("negative")) negative = r;
    if (negative) {
        Dialogs::Message m;
        m.title = QStringLiteral("Negative Feedback");
        m.icon = Dialogs::Icon::Warning;
        // A negative goes through when it is the sole mark. One negative and one positive make
        // marked 2 and end in the message below.
        if (marked == 1) {
            m.text = QStringLiteral("You are about to leave NEGATIVE feedback for user ") +
                     st.Transactions[negative].OtherUser + QStringLiteral(", Are You Sure?");
            m.buttons = Dialogs::Buttons::YesNo;
            m.defaultButton = Dialogs::Answer::No;
            if (ctx.dialogs().message(m) != Dialogs::Answer::Yes) return;
            // The address LeaveNeg opens carries no comment, so the clipboard takes it along for
            // pasting.
            if (ctx.ports.clipboard) ctx.clipboard().setText(st.Transactions[negative].Comment);
            LeaveNeg(ctx, st);
        } else {
            m.text = QStringLiteral("Negative feedback must be left separately for each individual!");
            ctx.dialogs().message(m);
        }
        return;
    }

    // Built before the question, so what is posted are the marks as they stood at the click.
    const QString body = FeedbackBody(ctx, st);
    Dialogs::Message ask;
    ask.text = QStringLiteral("You are about to leave feedback for ") + QString::number(marked) +
               QStringLiteral(" users, Are You Sure?");
    ask.title = QStringLiteral("Leave Feedback");
    ask.buttons = Dialogs::Buttons::YesNo;
    ask.icon = Dialogs::Icon::Question;
    ask.defaultButton = Dialogs::Answer::No;
    if (ctx.dialogs().message(ask) != Dialogs::Answer::Yes) return;

    // Covers the post and the download after it, so the dialog can be neither closed nor used for
    // another exchange in between.
    Raise waiting(st.Waiting);
    Reply reply;
    {
        // Released at the end of the block, before GetTransactions takes a lease of its own.
        PageChannel::Lease hold(ctx);
        reply = exchange(ctx, PageRequest(SiteHosts::url(ctx, SiteHost::Feedback, kCgiPath), body));
    }
    if (!reply.ok) {
        // The marks stay, so the user can post them again.
        st.FBMsgLab.setText(QStringLiteral("Failed to Leave Feedback...."));
        OpLog::Write(ctx, QStringLiteral(" - Failed to Leave Feedback"));
        return;
    }
    // The site answers a refused post with a page too: the refreshed list tells whether the
    // marked rows were taken.
    QSet<QString> posted;
    // Collected now because the download replaces Transactions. The key needs both numbers, since
    // one item can have several transactions: 123/5 and 123/6 are different rows.
    for (int r = 1; r <= st.TransCount && r < st.Transactions.size(); ++r)
        if (st.Transactions[r].FeedbackType != QLatin1String("none"))
            posted.insert(st.Transactions[r].ItemNum + u'/' + st.Transactions[r].TransID);
    st.FBItems.clear();
    // The rows are no longer shown: none may be marked or posted again.
    st.TransCount = 0;
    st.FBItems.refresh();
    QString page;
    bool stillListed = false;
    if (GetTransactions(ctx, st, &page) && st.TransCount != 0) {
        Load_Transactions(st);
        // Each list carries the pass the next post needs; the one read before is spent.
        st.PassKey = GetSigninPassKey(page, ctx.settings.CurrentUser);
        // One posted row that is listed again is enough to report a failure. An empty new list
        // leaves stillListed false, so the post counts as taken.
        for (int r = 1; r <= st.TransCount && r < st.Transactions.size() && !stillListed; ++r)
            stillListed = posted.contains(st.Transactions[r].ItemNum + u'/' + st.Transactions[r].TransID);
    }
    if (stillListed) {
        st.FBMsgLab.setText(QStringLiteral("Failed to Leave Feedback...."));
        OpLog::Write(ctx, QStringLiteral(" - Failed to Leave Feedback"));
        return;
    }
    OpLog::Write(ctx, QStringLiteral(" - Feedback Left for ") + QString::number(marked) +
                          QStringLiteral(" Users"));
}

void LeaveNeg(Context& ctx, State& st) {
    if (!ctx.ports.browser) return;
    // Created at the first use and then kept in ctx.feedback for later ones; st holds a plain
    // pointer to it. It thus outlives the dialog, which may close while the browser page is still
    // open.
    if (!ctx.feedback.IESink) ctx.feedback.IESink.reset(new IEEvents(ctx));
    st.IESink = ctx.feedback.IESink.get();
    ctx.browser().open(TransactionsUrl(ctx), BrowserPort::Offline::Off, st.IESink, true);
}

QString CommentFile(const Context& ctx, int list) {
    return ctx.paths.file(list != 0 ? QStringLiteral("SellerComments.txt")
                                    : QStringLiteral("BuyerComments.txt"));
}

std::optional<QStringList> ReadComments(const Context& ctx, const QString& path) {
    std::optional<QStringList> lines = readLines(path);
    if (!lines) return std::nullopt;
    QCollator collator(ctx.timeLocale().locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Comments that compare equal keep their file order. The line index kept in the settings
    // counts in this sorted order, not in that of the file.
    std::stable_sort(lines->begin(), lines->end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return lines;
}

void BuySell_Click(Context& ctx, State& st, int index) {
    st.BuySell = index == 0 ? 0 : 1;
    // Emptied before the file is read, so a missing file leaves an empty list under the new
    // BuySell and AddFBCom_Click can still start that file.
    st.FBComments.clear();
    st.FBCommentsIndex = -1;
    const std::optional<QStringList> list = ReadComments(ctx, CommentFile(ctx, st.BuySell));
    if (!list) return;
    st.FBComments = *list;
    // Reached when the file could be read, so a list without a file is not remembered as the last
    // choice.
    WriteSetting(ctx, QString::fromLatin1(kAppName), optionsSection(),
                 QString::fromLatin1(Catalogue::Options::BuySellIndex), QString::number(st.BuySell));
    const auto pos =
        ReadSettingInteger(ctx, QString::fromLatin1(kAppName), optionsSection(), settingKeyOf(st.BuySell), 0);
    // A stored index that no longer fits, such as 5 in a list of 4, leaves nothing selected.
    if (pos && *pos >= 0 && *pos < st.FBComments.size()) FBComments_Click(ctx, st, int(*pos));
}

void FBComments_Click(Context& ctx, State& st, int index) {
    if (index < -1 || index >= st.FBComments.size()) return;
    st.FBCommentsIndex = index;
    // -1 takes the selection away but leaves the stored index alone.
    if (index < 0 || st.BuySell < 0) return;
    WriteSetting(ctx, QString::fromLatin1(kAppName), optionsSection(), settingKeyOf(st.BuySell),
                 QString::number(index));
}

void AddFBCom_Click(Context& ctx, State& st) {
    if (RefuseWhileWaiting(ctx)) return;
    if (st.Waiting || st.BuySell < 0) return;
    QString initial = st.LastComment;
    QString answer;
    for (;;) {
        const std::optional<QString> a =
            ctx.dialogs().input(QStringLiteral("Enter Commment"), QStringLiteral("Add comment"), initial);
        if (!a || a->isEmpty()) return;
        // Remembered even when too long or when the save fails later, so the next Add offers the
        // text again.
        st.LastComment = *a;
        if (a->size() <= kMaxCommentLength) {
            answer = *a;
            break;
        }
        Dialogs::Message m;
        m.text = QStringLiteral("Comments are limited to 80 characters!");
        ctx.dialogs().message(m);
        // The text comes back in the box to be shortened instead of being typed anew.
        initial = *a;
    }
    // A comment is one line of the file.
    answer.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString path = CommentFile(ctx, st.BuySell);
    QStringList lines;
    // A file that does not exist yet is fine and starts with this one line; one that exists but
    // cannot be read stops the save.
    if (QFile::exists(path)) {
        const std::optional<QStringList> old = readLines(path);
        if (!old) {
            // Writing without its lines would lose them.
            reportCommentFailure(
                ctx, st, kNotSaved,
                QFileInfo(path).isDir()
                    ? WholeFile::failureReason(path, QString())
                    : QStringLiteral("The file \"%1\" could not be read").arg(QFileInfo(path).fileName()));
            return;
        }
        lines = *old;
    }
    lines << answer;
    // Rewritten whole, so an older Windows-1252 file does not become half UTF-8.
    if (!writeLines(ctx, st, path, lines, kNotSaved)) return;
    // Read back because the new line was added at the end of the file while the dialog shows the
    // lines sorted. The selection then goes to the first line, not to the new one.
    const std::optional<QStringList> list = ReadComments(ctx, path);
    st.FBComments = list.value_or(QStringList());
    st.FBCommentsIndex = -1;
    if (!st.FBComments.isEmpty()) FBComments_Click(ctx, st, 0);
}

void DelFBCom_Click(Context& ctx, State& st) {
    if (RefuseWhileWaiting(ctx)) return;
    if (st.Waiting || st.FBComments.isEmpty() || st.BuySell < 0) return;
    Dialogs::Message m;
    m.text = QStringLiteral("Remove this Comment?");
    m.title = QStringLiteral("Remove Comment");
    m.buttons = Dialogs::Buttons::YesNo;
    m.icon = Dialogs::Icon::Warning;
    m.defaultButton = Dialogs::Answer::Yes;
    if (ctx.dialogs().message(m) != Dialogs::Answer::Yes) return;
    // Starts from the sorted list on display, so the file is rewritten in that order. The copy
    // keeps FBComments untouched until the write has succeeded.
    QStringList remaining = st.FBComments;
    if (st.FBCommentsIndex >= 0 && st.FBCommentsIndex < remaining.size())
        remaining.removeAt(st.FBCommentsIndex);
    // Whole or not at all: a failed write keeps the old file and the old list.
    if (!writeLines(ctx, st, CommentFile(ctx, st.BuySell), remaining, kNotDeleted)) return;
    st.FBComments = remaining;
    st.FBCommentsIndex = -1;
    // The first remaining line is selected and its index stored; with none left the selection
    // stays at -1.
    if (!st.FBComments.isEmpty()) FBComments_Click(ctx, st, 0);
}

} // namespace Feedback
