#pragma once

#include "items/AuctionItem.h"
#include "items/TimeZoneRecord.h"
#include "platform/Paths.h"
#include "platform/TransferChannel.h"

#include <QString>
#include <memory>

class Clock;
class Dialogs;
class EventPump;
class Protector;
class NetworkSession;
class QFile;
class SettingsStore;
class SoundPlayer;
class StatusLine;
class TimeLocale;
class WindowPort;

// Item tracking: the list, its grid map, the page channel's flags, time and locale values.
struct ItemsState {
    AuctionItemList AucItems = AuctionItemList(1);
    qint16 ItemCount = 0;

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

    // Page-download channel.
    std::unique_ptr<TransferChannel> ITCUpdate;
    QString PageText;
    bool DLDone = false;
    bool DLBusy = false;
    bool Updating = false;
    qint64 FetchStartTick = 0;
    qint64 FetchEndTick = 0;
    // A requester is between sending its request and taking its reply: nobody else may use
    // the channel meanwhile, even once the reply is in.
    bool PageExchangeOpen = false;

    // The item page parsed last: its rendered head and bid box, and the values read from it.
    QString PagePlainText;
    QString ParsedTitle;
    QString ParsedEndTime;
    QString ParsedBids;
    QString ParsedHighBidder;
    QString ParsedHighBid;
    QString ParsedConvAmt;
    QString ParsedMinBid;
    QString ParsedSeller;
    // The page scanners' shared position (1-based); GetPrice leaves its stop here.
    qint32 ScanPos = 0;
};

// Bidding and timing.
struct BiddingState {
    // The four bid channels, on the page channel's session (one cookie jar).
    std::unique_ptr<TransferChannel> ITC1;
    std::unique_ptr<TransferChannel> ITC2;
    std::unique_ptr<TransferChannel> ITC3;
    std::unique_ptr<TransferChannel> ITC4;
};

// Main window: the operation log and the values the window keeps.
struct MainState {
    std::unique_ptr<QFile> OpLogFile;
    qint32 UpdateMinutes = 0;
    qint32 UpdateCountdown = 0;
    bool NewInstallPending = false;
    bool StartupPending = false;
    bool AutoAddOn = false;
    // The picture of SoundIcon, from ImageList1: 15 sound on, 16 sound off.
    int SoundIconImage = 16;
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
};

// Internet connection.
struct ConnectionState {
};

// The ports through which the core reaches the world; main() passes the real ones, tests fakes.
struct Ports {
    Clock* clock = nullptr;
    EventPump* pump = nullptr;
    SettingsStore* settings = nullptr;
    SoundPlayer* sound = nullptr;
    Dialogs* dialogs = nullptr;
    WindowPort* window = nullptr;
    TimeLocale* timeLocale = nullptr;
    StatusLine* status = nullptr;
    Protector* protector = nullptr;
    NetworkSession* network = nullptr;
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

    Ports ports;
    Paths paths;

    ItemsState items;
    BiddingState bidding;
    MainState main;
    SettingsState settings;
    ConnectionState connection;
};
