#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

struct Context;

// The item comment and its small modeless editor. The editor keeps the item it was opened for
// (by number: the list is re-sorted while it is open); while it is open the clipboard watch is
// paused and the one-second tick pastes copied text into CommentTxt->

// Names the item in ItemNumBox as the editor's and opens the editor; while one is open nothing
// changes.
void Add_Comment(Context& ctx);
// The same for item itemNum.
void Add_Comment(Context& ctx, const QString& itemNum);

namespace Comment {

// The editor is loaded or shown.
bool EditorOpen(const Context& ctx);

inline const QString kDesignCaption = QStringLiteral("Tessaly Quillon II - Item Comment");
inline const QString kTipText =
    QStringLiteral("You can hightlight and paste (Ctrl-C) text from the auction page");
inline constexpr int kMaxTyped = 60;
// The editor's size in twips.
inline constexpr int kWidthTwips = 4740;
inline constexpr int kHeightTwips = 2190;

// What the editor shows once loaded (CommentTxt holds the comment).
struct View {
    QString caption;
    QString itemName;
    bool addEnabled = false;
    bool deleteEnabled = false;
    bool autoComment = false;
    QPoint position; // pixels
};

// The editor's top left on the screen: the stored place, or centred, moved fully onto the screen.
QPoint Placement(std::optional<QPoint> stored, QSize editor, QSize screen);

// The item the editor works on, found again by its number; 0 when there is none.
int EditorItem(Context& ctx);

// Loads the editor: its texts and enablement, the comment into CommentTxt, CommentOpen; pauses
// the clipboard watch and empties the clipboard. editor is the window's size in pixels.
View Form_Load(Context& ctx, QSize editor);
// Keeps the editor above the other windows.
void Form_Activate(Context& ctx);
// Enter with a comment and an item acts as "Add" (true: the key was taken and the editor closes).
bool Form_KeyPress(Context& ctx, int KeyAscii, QPoint position);
// 0 "Add", 1 "Delete", 2 "Exit"; true when the editor closes. position: the editor's, in pixels.
bool Cmd_Click(Context& ctx, int Index, QPoint position);
void AutoComment_Click(Context& ctx, bool ticked);

} // namespace Comment
