#pragma once

#include "IEEvents.h"
#include "platform/GridModel.h"
#include "platform/TextControl.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

struct Context;

// One transaction of the site's list that awaits feedback.
struct FeedbackTransaction {
    QString OtherUser;
    QString ItemNum;
    QString TransID;
    // "none", "positive", "negative" or "neutral".
    QString FeedbackType = QStringLiteral("none");
    // The chosen comment as plain text; the post encodes it.
    QString Comment;
    QString ItemName;
};

namespace Feedback {

inline const QString kCaption = QStringLiteral("Tessaly Quillon II Feedback");
inline const QString kStatusIdle = QStringLiteral("Tessaly Quillon Feedback     ");
inline constexpr int kMaxCommentLength = 80;
// Mark pictures of ImageList1.
inline constexpr int kPositiveImage = 12;
inline constexpr int kNegativeImage = 11;
inline constexpr int kNeutralImage = 14;

// What the open dialog keeps; made when it opens, gone when it closes.
struct State {
    // Rows 1..TransCount; row 0 unused.
    QVector<FeedbackTransaction> Transactions = QVector<FeedbackTransaction>(1);
    qint16 TransCount = 0;
    QString CommentType = QStringLiteral("positive");
    QString PassKey;

    // Five columns, one header row and 19 rows to begin with.
    GridModel FBItems{20, 5, 1};
    TextControl FBMsgLab;
    TextControl TTLab;
    TextControl Caption;

    // FBComments: the shown list in sorted order and the selected entry (-1: none).
    QStringList FBComments;
    int FBCommentsIndex = -1;
    // The selected BuySell option: 0 buyer, 1 seller, -1 none.
    int BuySell = -1;
    // The last answer of the add box, offered again.
    QString LastComment;

    // A request of the dialog waits: its buttons do nothing meanwhile.
    bool Waiting = false;
    bool Loaded = false;

    // The dialog's own browser sink, made on first need; it lives in the context, since the
    // window it watches outlives the dialog.
    IEEvents* IESink = nullptr;
};

// Feedback > Leave Feedback: true when the dialog may open; else the refusal is shown.
bool MnuTitleGetTransactions_Click(Context& ctx);

// Opening: the caption, the grid's header, the remembered comment list, "positive"; holds the
// main window disabled until Form_Unload.
void Form_Load(Context& ctx, State& st);
// Releases the main window once, however often it is called.
void Form_Unload(Context& ctx, State& st);
// Exit: true when the dialog may close now (not while one of its requests waits).
bool Exit_Click(Context& ctx, State& st);

// The addresses and bodies.
QString TransactionsUrl(const Context& ctx);
QString SignInBody(const QString& userId, const QString& password);
QString FeedbackBody(const Context& ctx, const State& st);
// The post for the user CurrentUser.
QString FeedbackBody(const QString& CurrentUser, const State& st);

// The transactions a page lists.
struct TransactionsPage {
    // Rows 1..TransCount; row 0 unused.
    QVector<FeedbackTransaction> Transactions = QVector<FeedbackTransaction>(1);
    qint16 TransCount = 0;
};
TransactionsPage ReadTransactions(const QString& page);

// ReadTransactions into Transactions and TransCount; sets TTLab; returns TransCount.
int ParseTransactions(State& st, const QString& page);
// The pass value after the first occurrence of the user ID; empty when there is none.
QString GetSigninPassKey(const QString& page, const QString& userId);
// Fills the grid from Transactions.
void Load_Transactions(State& st);

// The exchanges.
bool EBaySignIn(Context& ctx, State& st);
// Downloads and scans; page receives the page (empty when none came).
bool GetTransactions(Context& ctx, State& st, QString* page = nullptr);
void GetTrans_Click(Context& ctx, State& st);

// Marking.
void FBItems_MouseDown(Context& ctx, int button, int shift);
void FBType_Click(State& st, int index);
void FBItems_Click(Context& ctx, State& st);
int MarkedCount(const State& st);
void LeaveCom_Click(Context& ctx, State& st);
void LeaveNeg(Context& ctx, State& st);

// The comment lists.
QString CommentFile(const Context& ctx, int list);
// The lines of a list file in sorted order; nothing when it cannot be read.
std::optional<QStringList> ReadComments(const Context& ctx, const QString& path);
void BuySell_Click(Context& ctx, State& st, int index);
void FBComments_Click(Context& ctx, State& st, int index);
void AddFBCom_Click(Context& ctx, State& st);
void DelFBCom_Click(Context& ctx, State& st);

} // namespace Feedback
