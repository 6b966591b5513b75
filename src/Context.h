#pragma once

#include "AuctionItem.h"
#include "BidState.h"
#include "DispatchRequest.h"
#include "MacroEvent.h"
#include "UpdateKey.h"
#include "platform/EventPump.h"
#include "platform/GridModel.h"
#include "platform/MenuArray.h"
#include "platform/Paths.h"
#include "platform/TextControl.h"
#include "platform/TimeZoneRecord.h"
#include "platform/TransferChannel.h"
#include "platform/WindowPort.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class Dialogs;
class DialUp;
class InputPlayer;
class InputRecorder;
class EventPump;
class Protector;
class NetworkSession;
class QFile;
class SettingsStore;
class Clipboard;
class BrowserPort;
class MainWindowPort;
class Notifier;
class PrintPort;
class SystemFacts;
class IEEvents;

// A browser sink is deleted where IEEvents is whole (IEEvents.cpp), so the context needs only its
// name and IEEvents may stand on the context.
struct DeleteIEEvents {
    void operator()(IEEvents* sink) const;
};
using IEEventsPtr = std::unique_ptr<IEEvents, DeleteIEEvents>;
class SnapshotWriter;
class SoundPlayer;
class SoundQueue;
class StatusLine;
class TimeLocale;
class WindowPort;
class DaytimePort;
class DaytimeSocket;
class ProgramStarter;
class DownLoader;
struct Context;
namespace site {
class PageChannel;
}

// Item tracking: the list, its grid map, time and locale values.
struct ItemsState {
    AuctionItemList AucItems = AuctionItemList(1);
    qint16 ItemCount = 0;
    // Times the list file was written in this run: a pass saves once, however many items it
    // changed (the tests and benchmarks count them).
    quint64 ListSaveCount = 0;

    bool SoundPlaying = false;
    qint32 RemainSecs = 0;

    // Time zone and locale.
    qint16 PacificOffsetHours = 0;
    qint32 TimeZoneState = 0;
    TimeZoneRecord TZInfo;
    QString TimeZoneName;
    qint32 DateOrder = 0;
    QString DecimalSep;
    QString ThousandsSep;
    QString ItemDateFmt = QStringLiteral("mmm-dd-yy");
    qint16 TimeFormatMode = 1;
    QString TimeFormatStr = QStringLiteral("h:mm:ss AM/PM");
    QString CurrencyPrefix = QStringLiteral("US");
    QString DayWord = QStringLiteral("Day");
    // Counts loads of the locale values: an end instant read from a text under earlier values
    // is read again.
    quint32 EndReadGeneration = 0;

    // The last save of the item list failed (ListSaveFailure says why); the first failure of
    // the run was shown in a box.
    bool ListSaveFailed = false;
    bool ListSaveFailureShown = false;
    QString ListSaveFailure;
    // A stored password that could not be read was shown in a box this run.
    bool PasswordProblemShown = false;

    // What each page copy in "Saved Items" held when it was last written or read, by path: a
    // page that did not change is not written again.
    struct SavedPageMark {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        QByteArray hash;
    };
    QHash<QString, SavedPageMark> SavedPageMarks;

    // The page scanners' shared position (1-based; 0 after a miss) and the last page rendered
    // to plain text.
    qint32 ScanPos = 0;
    QString PagePlainText;
    // Outcome of the last mature-items sign-in: "Yes", "No", or empty while one is awaited.
    QString AdultResult;
    // The item grid's map: row r (1..GridCount) shows AucItems[GridIndex[r]]; element 0 unused.
    QVector<int> GridIndex = QVector<int>(1);
    qint16 GridCount = 0;
    // The selected row; can point past GridCount after a rebuild without selection.
    qint16 SelRow = 0;
    // Index of the current category's entry in the three category menus.
    qint16 CurCategory = 0;
    // Button (1 left, 2 right, 4 middle) and Shift keys of the last press on the grid.
    qint16 GridButton = 0;
    qint16 GridShift = 0;
    // The values read from the item page parsed last.
    QString ParsedTitle;
    QString ParsedEndTime;
    // The exact instant of ParsedEndTime, from the page's own zone word.
    qint64 ParsedEndUtcMs = 0;
    QString ParsedBids;
    QString ParsedHighBidder;
    QString ParsedHighBid;
    QString ParsedConvAmt;
    QString ParsedMinBid;
    QString ParsedSeller;

    // The item refresh: a stop asked for, a run the user asked for, its scope (0 all, 1 the
    // current category, 2 the selected item), and the refresh of the selected item running.
    bool CancelUpdate = false;
    bool ManualUpdate = false;
    qint16 UpdateScope = 0;
    bool SingleUpdateBusy = false;
    // Armed items whose stored end time falls in the hour the clock repeats: when each one's page
    // may be asked for again after a failed read (monotonic ms), and which of them the log has
    // already called uncertain.
    QHash<QString, qint64> EndCheckRetryTick;
    QSet<QString> EndUncertainLogged;
    // A group add runs (listing import, Auto List), with the listing being added (1-based).
    bool GroupAddBusy = false;
    qint16 ImportIndex = 0;
    // The update buttons asked a group add to stop; the run that obeys it clears it.
    bool GroupAddCancel = false;
    // The Auto List: item links clicked in the program's browser windows are captured while on.
    bool AutoListOn = false;
    // The listed item numbers, in the order listed, without duplicates.
    QStringList AutoListItems;
    // The Auto List bar's window; shows the one bar (raised when open), nothing until it exists.
    WindowHandle GroupAddHwnd = 0;
    // The window opened for the last address dropped on the bar and its one sink, which follows
    // the newest such window; kept here since the windows outlive the bar.
    QPointer<QObject> DropBrowser;
    IEEventsPtr DropBrowserSink;
    // The item number of the item link under the mouse in any program-opened browser window.
    QString HoverItem;
    // The next navigation of any sink's window passes uncaptured (set before opening a drop).
    bool SkipNextNav = false;
    // The comment editor: its item (index when opened, and by number, since the list is
    // re-sorted while it is open), its open flag, its text box and its window.
    qint16 CommentItem = 0;
    QString CommentItemNum;
    bool CommentOpen = false;
    std::unique_ptr<TextControl> CommentTxt = std::make_unique<TextControl>();
    WindowHandle CommentHwnd = 0;
};

// Bidding and timing.
struct BiddingState {
    // The four bid channels, on the page channel's session (one cookie jar).
    std::unique_ptr<TransferChannel> ITC1;
    std::unique_ptr<TransferChannel> ITC2;
    std::unique_ptr<TransferChannel> ITC3;
    std::unique_ptr<TransferChannel> ITC4;

    // The scheduler's timers (ScanItems 250 ms; RequestHandler 100 ms, one-shot).
    std::unique_ptr<PumpTimer> ScanItems;
    std::unique_ptr<PumpTimer> RequestHandler;
    // When the tick may next act on each item.
    ScanDueTable ScanDues;
    bool BidPending = false;
    bool BidWindowSeen = false;
    // The dispatcher's work waits here until a tick starts it (Dispatch::next): the refresh
    // asked for, with where a stopped one goes on from; the adds asked for, in order, each
    // number as the box held it when asked (the box changes, a row click, before the scheduler
    // gets to the add); the two-minute warning's mature-items sign-in. Final results and
    // partners' reads wait by their items' states.
    bool UpdateDue = false;
    std::optional<RefreshResume> UpdateResume;
    bool AddRequest = false;
    QStringList AddNumbers;
    bool WarningMatureDue = false;
    // The dispatcher's slot: the request a tick started, until the handler takes it out.
    std::optional<Dispatch::Request> PendingRequest;
    qint16 RequestItem = 0;
    QString RequestItemNum;
    // The final result asked for is read ahead of an IntelliBid member's post that waits on it.
    bool RequestAhead = false;
    // The two-minute actions are running (their waits let nested ticks in).
    bool WarningRunning = false;

    // What each bid channel sent last; per-item request generations and retry counts.
    std::array<BidChannel, 4> Chan;
    QHash<QString, BidTrack> BidTracks;
    // Items whose validation is between its start and its request (the sign-in waits).
    QSet<QString> ValidationsInFlight;
    bool AdultRetry = false;
    // Reviews answered by the mature-items page whose sign-in waits for the page channel, by
    // item number, oldest first.
    QStringList MatureRetries;
    qint64 ValStartTick = 0;
    float ValElapsed = 0;

    // The bid set-up dialog's open flag and the texts it shows.
    bool BidFormOpen = false;
    BidFormLabels BidForm;
    // The item the open bid dialog works on, by number (the list is re-sorted while it is open),
    // and its remaining-time label, which the one-second tick writes.
    QString BidFormItemNum;
    TextControl BidFormTimeRemainLab;

    // Bid key and pass value of the last validation reply, shared by the four channels.
    QString ValBidKey;
    QString ValPassKey;

    // The row flash of the end-of-auction alarm. FlashSavedColor: nothing = the grid's colour.
    bool FlashOn = false;
    qint16 FlashRow = 0;
    qint16 FlashPhase = 0;
    qint16 FlashCount = 0;
    std::optional<quint32> FlashSavedColor;
    // Items whose end-of-auction alarm came due while alarms were held: it fires when the hold
    // ends, or is reported as not shown when the item ended meanwhile.
    QSet<QString> HeldAlarms;

    // The alarm word last decoded by General::GetAlarmFlags.
    qint16 AlarmMinutes = 0;
    bool AlertBidCount = false;
    bool AlertHighBid = false;
    bool EndAlarmOn = false;
    // Each item's alarm word as the one-second tick last decoded it, by list index: a word is
    // decoded again only when it differs from the one kept.
    struct AlarmDecode {
        QString word;
        bool known = false;
        bool flags = false;
        qint16 minutes = 0;
        bool bidCount = false;
        bool highBid = false;
        bool endAlarm = false;
    };
    std::vector<AlarmDecode> AlarmDecodes;

    // The clock synchronisation's daytime client (opened through the port on first use), what the
    // server sent for the current server and its two flags, and the seconds the time page took.
    std::unique_ptr<DaytimeSocket> Winsock;
    QString TimeReply;
    bool TimeDataArrived = false;
    bool WinsockError = false;
    qint32 FetchSecs = 0;
    // The bid set-up dialog's two labels the item refresh rewrites (BidFormOpen is above).
    TextControl MinBidLab;
    TextControl HibidLab;
};

// Main window: the operation log and the values the window keeps.
struct MainState {
    std::unique_ptr<QFile> OpLogFile;
    qint32 UpdateMinutes = 0;
    qint32 UpdateCountdown = 0;
    bool NewInstallPending = false;
    // The first-run wizard waits for the event loop, or is open.
    bool NewSetupQueued = false;
    bool StartupPending = false;
    bool AutoAddOn = false;
    // The picture of SoundIcon, from ImageList1: 15 sound on, 16 sound off.
    int SoundIconImage = 16;

    // The main window's handle, for keeping it on top or releasing it.
    WindowHandle MainHwnd = 0;
    // The window's caption and the controls the core writes.
    TextControl Caption;
    TextControl ItemNumBox;
    TextControl HighBidderLab;
    TextControl TimeRemainLab;
    // Six columns, one header row, 30 item rows to begin with.
    GridModel ItemGrid{31, 6, 1};
    // Categories > Select, Categories > Delete, and the item popup's "Move to".
    MenuArray MnuSubSelectAucCat;
    MenuArray MnuSubDeleteAucCat;
    MenuArray MnuSubPopupCats;

    // Modifier keys of the last key down (1 Shift, 2 Ctrl, 4 Alt, added); 0 after a key up.
    qint16 ShiftState = 0;
    // Where the window stood when it was last hidden into the tray (pixels here).
    qint32 WinTop = 0;
    qint32 WinLeft = 0;
    bool LayoutLarge = false;
    qint64 ProcessID = 0;
    // The desktop work area, read afresh before a window is placed over it.
    QRect WorkArea;
    // The wizard's "Getting Started" button asks for the page after the wizard.
    bool ShowGettingStarted = false;
    // The published version read from "VerNum.dat".
    QString NewVersion;
    // The countdown's hours display blinks its colon.
    bool ColonBlink = false;

    // Set once the program is ending: nothing more is started.
    bool ProgramEnded = false;
    // The question whether to exit though the item list could not be saved is open.
    bool ExitQuestionOpen = false;
    // The desktop session is ending: the program ends without asking.
    bool SessionEnding = false;
    // A notification-area host exists, so a minimised window can hide into it.
    bool TrayHostAvailable = false;
    // The notification-area icon's tooltip, rebuilt on every tray event.
    QString TrayTip;
    // Toolbar1's tooltips by position (element 0 is button 1), as start-up and settings set them.
    std::array<QString, 14> ToolbarTips = {QStringLiteral("Setup Bid"),
                                           QString(),
                                           QStringLiteral("Update Selected Auction Item"),
                                           QStringLiteral("Manual Update"),
                                           QString(),
                                           QStringLiteral("View Item on eBay"),
                                           QStringLiteral("eBay Home Page"),
                                           QStringLiteral("eBay Search Page"),
                                           QString(),
                                           QStringLiteral("Add Auction Item"),
                                           QStringLiteral("Delete Auction Item(s)"),
                                           QString(),
                                           QStringLiteral("Synchronize Clock"),
                                           QStringLiteral("Setup Tessaly Quillon")};
    // Menu states the core sets and the window mirrors.
    bool MnuAutoRunChecked = false;
    bool MnuTitleAutoAddChecked = false;
    bool MnuSubConnectEnabled = true;
    bool MnuSubHangupEnabled = true;
    // The status bar's countdown label and the clock label's tooltip.
    TextControl TimeToUpdateLab;
    QString TimeIsToolTip;
    // The width of grid column 1 in twips, as the last layout made it.
    int Column1Width = 4055;
    // The settings dialog is open (it is modeless).
    bool SetupVisible = false;
    // Links > "Remove Link" and the links; Searches > "Remove Search" and the searches: in pairs,
    // sorted by name.
    MenuArray MnuSubRemoveLink;
    MenuArray MnuSubLinks;
    MenuArray MnuSubRemoveSearch;
    MenuArray MnuSubSearches;
    // What the dialog AddLink adds: "Link", else a search. Kept between dialogs.
    QString LinkMode;
    // The main window's one browser sink, made on first need; the newest browser view.
    IEEventsPtr ItemBrowserSink;
    QPointer<QObject> ItemBrowser;
    // The view whose opening minimised the main window without a tray host: closing it brings
    // the window back (a desktop without a task bar would leave it out of reach).
    QPointer<QObject> MinimizedByView;
    // The one-second tick (1000 ms, running from the start).
    std::unique_ptr<PumpTimer> DisplayTime;
    // The status bar's clock.
    TextControl TimeIs;
    // The start-up version read, answered without blocking the window.
    std::unique_ptr<TransferChannel> VersionRead;
    // An item export with images is downloading; a second one is refused meanwhile.
    bool ItemExportBusy = false;
};

// Settings and users.
struct SettingsState {
    QString CurrentUser;
    quint32 BidSetColor = 65535;
    quint32 IntelliBidColor = 16776960;
    quint32 ValidatedColor = 33023;
    quint32 HighBidderColor = 65280;
    quint32 OutBidColor = 255;
    quint32 GridColor = 16777215;
    // The country site's row (0-12), set by the site list; not read back at start-up.
    qint16 CurSiteIndex = 0;
    // The settings dialog's help windows report here, not to the main window's sink; made once.
    IEEventsPtr HelpBrowserSink;
    // The last settings write failed; the first failure of the run was shown in a box.
    bool SaveFailed = false;
    bool SaveFailureShown = false;
    // Lines about a damaged settings file found before the log was open.
    QStringList PendingLogLines;
};

// Internet connection.
struct ConnectionState {
    qint16 DialType = 0;
    qint16 ConnectMinutes = 5;
    qint16 HangupMinutes = 2;
    qint16 RetryDialSeconds = 30;
    qint16 MaxDialAttempts = 3;
    bool AutoDialBusy = false;
    bool DialCancel = false;

    // The automatic connect and disconnect. DialItem is the item's index when the dial began;
    // the item is found again by DialItemNum, since the list is re-sorted meanwhile.
    qint16 DialItem = 0;
    QString DialItemNum;
    qint16 DialState = 0;
    qint16 DialAttemptsLeft = 0;
    qint16 RedialCountdown = 0;
    bool DialConnected = false;
    qint16 HangupSecs = 0;
    bool HangingUp = false;
    bool DialWarnSounded = false;
    qint16 DialCountdown = 0;
    qint32 DialHandle = 0;
    // SyncAutoDial and HangupTimer: 1000 ms, stopped at start.
    std::unique_ptr<PumpTimer> SyncAutoDial;
    std::unique_ptr<PumpTimer> HangupTimer;
    // A dial or an autodial is waiting for its end; a second one is refused.
    bool DialInProgress = false;
    // The last dial found its connection already up.
    bool LastDialWasUp = false;
    // The automatic connect brought a line up, so the automatic hang-up may take it down.
    bool AutoHangupOwned = false;

    // The phone-book entry being handled and the last entry's number read.
    QString DUNEntryName;
    QString DUNAreaCode;
    QString DUNPhoneNumber;

    // The connect macro as last read (record 0 holds the count) and the player's position.
    QVector<MacroEvent> MacroEvents = QVector<MacroEvent>(1);
    qint32 MacroIndex = 0;
    qint32 ScreenPixelsX = 0;
    qint32 ScreenPixelsY = 0;
    // While the macro is recorded: the previous event's server time, and who shows the windows
    // hidden for the recording again when it ends. A function, not a port: the caller that
    // started the recording hid its own windows and passed how to show them again.
    quint32 LastEventTime = 0;
    bool MacroRecording = false;
    std::function<void()> MacroShowWindows;
};

// Feedback: the feedback dialog's browser sink, kept for the windows it opened, which outlive it.
struct FeedbackState {
    IEEventsPtr IESink;
};

// Program update: the version check and the download window.
struct UpdateState {
    // The update description as read (text and bytes) and its notes and download page.
    QString UpdateDataText;
    QByteArray UpdateDataBytes;
    QString UpdateNotes;
    QString DownloadSiteURL;
    // The payload file being fetched: its announced size, received (or cancelled), cancelled,
    // and when its reply was complete (UTC ms).
    qint32 DLFileSize = 0;
    bool DLFileDone = false;
    bool DLCancelled = false;
    qint64 DLStartTime = 0;
    // The key every update file must be signed with (minisign's base64 line); empty: none
    // verifies. The build's key unless a test gives its own.
    QString UpdatePublicKey = QString::fromLatin1(kUpdatePublicKey);
    // A version check is reading; a second one is refused meanwhile.
    bool VersionCheckBusy = false;
    // Reads the small files of the update folder.
    std::unique_ptr<TransferChannel> UpdateRead;
    // The download window's logic, kept while the window comes and goes, and the sink of the
    // browser a full download opens. Shared, so the context needs no DownLoader to destroy it.
    std::shared_ptr<DownLoader> Loader;
    IEEventsPtr DownLoaderSink;
    // The open download window, if any.
    QPointer<QObject> Window;
};

// The ports through which the core reaches the world; main() passes the real ones, tests fakes.
struct Ports {
    Clock* clock = nullptr;
    EventPump* pump = nullptr;
    SettingsStore* settings = nullptr;
    SoundPlayer* sound = nullptr;
    // Plays the sounds off the program's thread; without it each play blocks the caller.
    SoundQueue* soundQueue = nullptr;
    Dialogs* dialogs = nullptr;
    WindowPort* window = nullptr;
    TimeLocale* timeLocale = nullptr;
    StatusLine* status = nullptr;
    Protector* protector = nullptr;
    NetworkSession* network = nullptr;
    Clipboard* clipboard = nullptr;
    MainWindowPort* mainWindow = nullptr;
    BrowserPort* browser = nullptr;
    // Dial-up and macro playback; without them nothing is dialled or played.
    DialUp* dialUp = nullptr;
    InputPlayer* input = nullptr;
    // Records the connect macro; without it recording cannot start.
    InputRecorder* recorder = nullptr;
    PrintPort* printer = nullptr;
    SystemFacts* systemFacts = nullptr;
    // Writes the item list off the calling thread; without it each save writes at once.
    SnapshotWriter* listWriter = nullptr;
    // The desktop's notification service, for balloons when no tray host shows the icon.
    Notifier* notifier = nullptr;
    // The daytime servers' connections; without it no daytime server is asked.
    DaytimePort* daytime = nullptr;
    // Starts the updater as a program of its own; without it none is started.
    ProgramStarter* starter = nullptr;
};

// The program's shared state, grouped by subsystem, with its ports. There are no other globals.
struct Context {
    Context(Ports ports, Paths paths);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Clock& clock() const { return *ports.clock; }
    EventPump& pump() const { return *ports.pump; }
    SettingsStore& store() const { return *ports.settings; }
    SoundPlayer& sound() const { return *ports.sound; }
    Dialogs& dialogs() const { return *ports.dialogs; }
    WindowPort& window() const { return *ports.window; }
    TimeLocale& timeLocale() const { return *ports.timeLocale; }
    StatusLine& MsgLab() const { return *ports.status; }
    Protector& protector() const { return *ports.protector; }
    NetworkSession& network() const { return *ports.network; }
    Clipboard& clipboard() const { return *ports.clipboard; }
    MainWindowPort& mainWindow() const { return *ports.mainWindow; }
    BrowserPort& browser() const { return *ports.browser; }
    PrintPort& printer() const { return *ports.printer; }
    SystemFacts& systemFacts() const { return *ports.systemFacts; }
    // The page-download channel (src/site), made on first use. Its state is private: a
    // mutable reference gives no write access.
    site::PageChannel& site();
    const site::PageChannel& site() const;

    Ports ports;
    Paths paths;

private:
    // Made and destroyed by the site layer, which alone knows the type; destroyed after every
    // subsystem's state.
    mutable std::unique_ptr<site::PageChannel, void (*)(site::PageChannel*)> site_{nullptr, nullptr};

public:
    ItemsState items;
    BiddingState bidding;
    MainState main;
    SettingsState settings;
    ConnectionState connection;
    FeedbackState feedback;
    UpdateState update;
};
