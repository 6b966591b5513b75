#include "mainwindow/ui/AddLinkDialog.h"

#include "mainwindow/LinkMenus.h"
#include "ui/DialogLook.h"
#include "ui/EscapeKey.h"
#include "ui/TextFit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

using DialogLook::twips;

namespace {
// A browser's link drag may carry only the address list; a drop without either changes nothing.
QString droppedText(const QMimeData* data) {
    if (!data) return {};
    if (data->hasText() && !data->text().isEmpty()) return data->text();
    if (data->hasUrls() && !data->urls().isEmpty()) return data->urls().first().toString();
    return {};
}
} // namespace

void LinkUrlEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedText(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void LinkUrlEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedText(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void LinkUrlEdit::dropEvent(QDropEvent* event) {
    const QString text = droppedText(event->mimeData());
    if (text.isEmpty()) return event->ignore();
    setText(text);
    event->acceptProposedAction();
}

AddLinkDialog::AddLinkDialog(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    DialogLook::setUp(this, 6255, 2040);
    // A fixed border with a close box, but no minimise or maximise; on top as the original kept it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    const AddLink::Texts texts = AddLink::Form_Load(ctx_);
    setWindowTitle(texts.caption);

    // Across the dialog: the hint is wider than the boxes below it.
    DialogLook::label(this, AddLink::kHint, twips(120, 120, 6015, 255), "Hint");
    DialogLook::label(this, texts.urlLabel, twips(120, 480, 1155, 255), "UrlLab");
    txtLinkURL_ = new LinkUrlEdit(this);
    txtLinkURL_->setObjectName(QStringLiteral("txtLinkURL"));
    txtLinkURL_->setGeometry(twips(1320, 420, 3600, 315));
    DialogLook::label(this, texts.nameLabel, twips(120, 1080, 1155, 255), "NameLab");
    txtLinkName_ = new QLineEdit(this);
    txtLinkName_->setObjectName(QStringLiteral("txtLinkName"));
    txtLinkName_->setMaxLength(kLinkNameMaxLength);
    txtLinkName_->setGeometry(twips(1320, 1020, 3600, 315));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(twips(5040, 420, 1095, 375));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AddLinkDialog::okClicked);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setGeometry(twips(5040, 960, 1095, 375));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    EscapeKey::makeCancel(ctx_, this, cancel);
    // The desktop's bold face is wider than the original's: a label's font gives way.
    TextFit::fitAll(this);
}

void AddLinkDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    DialogLook::centreOnScreen(this);
}

void AddLinkDialog::okClicked() {
    if (AddLink::cmdOK_Click(ctx_, txtLinkURL_->text(), txtLinkName_->text())) accept();
}
