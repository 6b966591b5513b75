/*
 * Shows and edits one item's comment, while the comment operations decide what is loaded and when
 * the window goes away. The text lives in ctx.items.CommentTxt; the line edit is a second view of
 * it, and two connections carry changes each way. openForItem has the operations load the item
 * first and then fills the widgets from the result. The buttons and the Enter keys hand over the
 * window's position and hide the dialog when the operation returns true, so the same object can be
 * opened again.
 */
#include "items/ui/CommentEditor.h"

#include "Context.h"
#include "WindowLayout.h"
#include "items/Comments.h"
#include "ui/EscapeKey.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CommentEditor::CommentEditor(Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ctx_(ctx) {
    setModal(false);
    setWindowTitle(Comment::kDesignCaption);
    setFixedSize(Comment::kWidthTwips / kTwipsPerPixel, Comment::kHeightTwips / kTwipsPerPixel);

    itemName_ = new QLabel(this);
    itemName_->setTextFormat(Qt::PlainText);
    itemName_->setWordWrap(true);
    itemName_->setMinimumHeight(2 * fontMetrics().height());
    auto* caption = new QLabel(QStringLiteral("Comment ( 60 Characters Max. )"), this);
    caption->setTextFormat(Qt::PlainText);
    commentTxt_ = new QLineEdit(this);
    const char* const names[3] = {"Add", "Delete", "Exit"};
    for (int i = 0; i < 3; ++i) {
        cmd_[i] = new QPushButton(QString::fromLatin1(names[i]), this);
        // In a QDialog a push button is otherwise an auto-default one and would be clicked by
        // Enter; here Enter has to reach keyPressEvent.
        cmd_[i]->setAutoDefault(false);
        connect(cmd_[i], &QPushButton::clicked, this, [this, i] { click(i); });
    }
    EscapeKey::makeCancel(ctx_, this, cmd_[2]);
    autoComment_ = new QCheckBox(QStringLiteral("Always Display When Adding Items"), this);
    // clicked comes from the user alone, so the setChecked in openForItem does not run
    // AutoComment_Click.
    connect(autoComment_, &QCheckBox::clicked, this,
            [this](bool ticked) { Comment::AutoComment_Click(ctx_, ticked); });
    tip_ = new QLabel(QStringLiteral("TIP"), this);
    tip_->setTextFormat(Qt::PlainText);
    tip_->setAutoFillBackground(true);
    tip_->setStyleSheet(QStringLiteral("background-color: #ffffc0;"));
    tip_->setToolTip(Comment::kTipText);

    auto* grid = new QGridLayout(this);
    grid->addWidget(itemName_, 0, 0, 1, 4);
    grid->addWidget(caption, 1, 0, 1, 3);
    grid->addWidget(tip_, 1, 3);
    grid->addWidget(commentTxt_, 2, 0, 1, 4);
    for (int i = 0; i < 3; ++i)
        grid->addWidget(cmd_[i], 3, i);
    grid->addWidget(autoComment_, 4, 0, 1, 4);

    // Only typing is held to 60 characters; text pasted by the tick is kept whole.
    connect(commentTxt_, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString typed = text;
        // An edit is refused only when it is over the limit and also longer than before. A pasted
        // text of 75 characters can thus be cut to 74, but not grown to 76.
        if (typed.size() > Comment::kMaxTyped && typed.size() > ctx_.items.CommentTxt->text().size()) {
            typed = ctx_.items.CommentTxt->text();
            commentTxt_->setText(typed);
        }
        ctx_.items.CommentTxt->setText(typed);
    });
    connect(ctx_.items.CommentTxt.get(), &TextControl::changed, this, [this](const QString& text) {
        // Setting an equal text would throw the cursor to the end after each key typed in the
        // middle. setText does not emit textEdited, so the two connections cannot chase each
        // other.
        if (commentTxt_->text() != text) commentTxt_->setText(text);
    });
}

void CommentEditor::openForItem() {
    // An editor already open is left as it is, with whatever is being typed in it.
    if (isVisible()) return;
    // Has to come before the widgets are filled: they take their state from its result, and the
    // text from CommentTxt.
    const Comment::View v = Comment::Form_Load(ctx_, frameGeometry().size());
    setWindowTitle(v.caption);
    itemName_->setText(v.itemName);
    commentTxt_->setText(ctx_.items.CommentTxt->text());
    cmd_[0]->setEnabled(v.addEnabled);
    cmd_[1]->setEnabled(v.deleteEnabled);
    autoComment_->setChecked(v.autoComment);
    move(v.position);
    show();
    // What the user types next is the comment: the editor takes the keyboard at once, whatever
    // had the focus before (here or in another window).
    raise();
    activateWindow();
    commentTxt_->setFocus(Qt::ActiveWindowFocusReason);
    // The cursor goes behind the existing text with nothing selected, so typing adds to the
    // comment instead of replacing it.
    commentTxt_->end(false);
    ctx_.items.CommentHwnd = WindowHandle(winId());
}

void CommentEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Comment::Form_Activate(ctx_);
}

void CommentEditor::keyPressEvent(QKeyEvent* event) {
    // A line edit lets Enter travel on to its dialog, so this also catches the key while the
    // comment is being typed. Both Enter keys are passed on as 13, the carriage return.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (Comment::Form_KeyPress(ctx_, 13, pos())) hide();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The index is the button's place in cmd_: 0 Add, 1 Delete, 2 Exit.
void CommentEditor::click(int index) {
    if (Comment::Cmd_Click(ctx_, index, pos())) hide();
}
