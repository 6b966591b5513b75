/*
 * Fills the link and search menus from two settings sections, opens the address behind a chosen
 * entry, and adds or removes entries. Captions double as settings keys, so a click goes from index
 * to caption to stored address. Both lists share the same helpers and differ only in section, menu
 * pair and wording. Adding passes through the shared LinkMode, which is set before the dialog
 * shows and read again by its load and OK steps. After an entry is saved or removed, that list's
 * menus are rebuilt from the settings.
 */
#include "mainwindow/LinkMenus.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Waits.h"
#include "items/Categories.h"
#include "mainwindow/Minimize.h"
#include "platform/BrowserPort.h"
#include "platform/Dialogs.h"

namespace {

// Compared in Form_Load and cmdOK_Click; a LinkMode with any other text is handled as a search
// there.
const QString kLinkMode = QStringLiteral("Link");

QString linksSection() {
    return QString::fromLatin1(Catalogue::Links::Section);
}
QString searchesSection() {
    return QString::fromLatin1(Catalogue::Searches::Section);
}

// Gives both menus the same captions at the same indexes, so an index means the same name whether
// it is opened or removed.
void loadPair(Context& ctx, const QString& section, MenuArray& remove, MenuArray& open) {
    std::optional<SettingsList> rows = ListSection(ctx, QLatin1String(kAppName), section);
    if (!rows || rows->isEmpty()) {
        // Entries left from an earlier listing would name keys that are gone.
        for (MenuArray* menu : {&remove, &open}) {
            menu->removeAfterFirst();
            // Entry 0 stays in the menu, so its caption has to be blanked: the click handlers take
            // an empty caption as no entry.
            menu->setCaption(0, QString());
        }
        return;
    }
    Sort_Menu(ctx, *rows);
    for (MenuArray* menu : {&remove, &open})
        menu->removeAfterFirst();
    for (int i = 0; i < rows->size(); ++i) {
        for (MenuArray* menu : {&remove, &open}) {
            // Entry 0 already exists and is only renamed. With three rows, entries 1 and 2 are
            // created and captions 0 to 2 are set.
            if (i > 0) menu->create(i);
            menu->setCaption(i, rows->at(i).first);
        }
    }
}

// The address of the entry's name, or nothing for an empty entry.
std::optional<QString> chosenAddress(Context& ctx, const MenuArray& menu, int Index, const QString& section) {
    const QString name = menu.caption(Index);
    if (name.isEmpty()) return std::nullopt;
    return ReadSetting(ctx, QLatin1String(kAppName), section, name, QString());
}

void openOnline(Context& ctx, const QString& address) {
    if (address.isEmpty() || !ctx.ports.browser) return;
    ctx.browser().open(address, BrowserPort::Offline::Off);
}

bool confirmRemoval(Context& ctx, const QString& what, const QString& name, const QString& title) {
    // A refusal counts as a No, so removeEntry leaves the setting and the menus as they are.
    if (RefuseWhileWaiting(ctx)) return false;
    Dialogs::Message question;
    question.title = title;
    question.text =
        QStringLiteral("Delete ") + what + QStringLiteral(" ") + u'"' + name + u'"' + QStringLiteral(" ?");
    question.buttons = Dialogs::Buttons::YesNo;
    question.icon = Dialogs::Icon::None;
    question.defaultButton = Dialogs::Answer::No;
    question.systemModal = true;
    return ctx.dialogs().message(question) == Dialogs::Answer::Yes;
}

void removeEntry(Context& ctx, const MenuArray& menu, int Index, const QString& section, const QString& what,
                 const QString& title, void (*reload)(Context&)) {
    // The name is taken before anything changes, because reload rewrites the captions of this very
    // menu.
    const QString name = menu.caption(Index);
    if (name.isEmpty()) return;
    if (!confirmRemoval(ctx, what, name, title)) return;
    RemoveSetting(ctx, QLatin1String(kAppName), section, name);
    reload(ctx);
}

} // namespace

void Load_Links_Menu(Context& ctx) {
    loadPair(ctx, linksSection(), ctx.main.MnuSubRemoveLink, ctx.main.MnuSubLinks);
}

void Load_Search_Menu(Context& ctx) {
    loadPair(ctx, searchesSection(), ctx.main.MnuSubRemoveSearch, ctx.main.MnuSubSearches);
}

void MnuSubAddLink_Click(Context& ctx) {
    // Must be set before the dialog is shown, since Form_Load picks its texts by it.
    ctx.main.LinkMode = kLinkMode;
    ctx.mainWindow().showAddLink();
}

void MnuSubAddSearch_Click(Context& ctx) {
    ctx.main.LinkMode = QStringLiteral("Search");
    ctx.mainWindow().showAddLink();
}

void MnuSubLinks_Click(Context& ctx, int Index) {
    const std::optional<QString> address = chosenAddress(ctx, ctx.main.MnuSubLinks, Index, linksSection());
    if (!address) return;
    // Into the notification area; without a tray host a hidden window could not be had back.
    ctx.mainWindow().minimize();
    openOnline(ctx, *address);
    Main::ViewOpenedOverMinimized(ctx);
}

void MnuSubSearches_Click(Context& ctx, int Index) {
    // The address is looked up first, so an empty entry returns before the window is minimized or
    // the Auto List command runs.
    const std::optional<QString> address =
        chosenAddress(ctx, ctx.main.MnuSubSearches, Index, searchesSection());
    if (!address) return;
    ctx.mainWindow().minimize();
    if (ReadOptionFlag(ctx, QLatin1String(Catalogue::Options::AutoList), Catalogue::Options::AutoListDefault))
        MnuTitleGrpAdd_Click(ctx);
    else
        Main::MinimizeWindow(ctx);
    openOnline(ctx, *address);
    Main::ViewOpenedOverMinimized(ctx);
}

void MnuSubRemoveLink_Click(Context& ctx, int Index) {
    removeEntry(ctx, ctx.main.MnuSubRemoveLink, Index, linksSection(), QStringLiteral("Link"),
                QStringLiteral("Delete Link"), Load_Links_Menu);
}

void MnuSubRemoveSearch_Click(Context& ctx, int Index) {
    removeEntry(ctx, ctx.main.MnuSubRemoveSearch, Index, searchesSection(), QStringLiteral("Search"),
                QStringLiteral("Delete Search Name"), Load_Search_Menu);
}

namespace AddLink {

Texts Form_Load(const Context& ctx) {
    if (ctx.main.LinkMode == kLinkMode)
        return {QStringLiteral("Add New Link"), QStringLiteral("Link URL:"), QStringLiteral("Link Name:")};
    return {QStringLiteral("Add New Search"), QStringLiteral("Search URL:"), QStringLiteral("Search Name:")};
}

bool cmdOK_Click(Context& ctx, const QString& url, const QString& name) {
    // Cut before the check and the save: a name of 35 characters is stored under its first 30.
    const QString key = name.left(kLinkNameMaxLength);
    if (key.isEmpty() || url.isEmpty()) {
        Dialogs::Message m;
        m.text = QStringLiteral("Missing URL or Name!");
        ctx.dialogs().message(m);
        return false;
    }
    const bool link = ctx.main.LinkMode == kLinkMode;
    // The name is the key, so saving under a name already in the section replaces its address
    // instead of adding a second entry.
    WriteSetting(ctx, QLatin1String(kAppName), link ? linksSection() : searchesSection(), key, url);
    if (link)
        Load_Links_Menu(ctx);
    else
        Load_Search_Menu(ctx);
    return true;
}

} // namespace AddLink
