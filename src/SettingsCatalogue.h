#pragma once

#include <QtGlobal>

// Every section and key the main program keeps under kAppName, with the default that each
// reader gives when the key is missing; only the site's addresses and page cap
// (site/SiteHosts.h), the daytime servers (bidding/ClockSync.h) and the first-start mark
// (mainwindow/StartForm.h) are kept beside their code. Nothing writes a full set of defaults: a key stays
// missing until a control or a start-up step writes it, and reading never writes.
// Where readers of one key give different defaults, each reading point has its own constant.
// Check boxes are "0"/"1"; option choices are the button's index; colours are 0x00BBGGRR.
namespace Catalogue {

namespace Options {
inline constexpr char Section[] = "Options";

// User ID of the current user (copy CurrentUser); removed when that user is deleted.
inline constexpr char LastUser[] = "LastUser";
inline constexpr char LastUserDefault[] = "";

// Connection type (copy DialType): 0 the default connection, 1 the chosen dial-up entry,
// 2 DSL or cable (no dialling), 3 the macro dialer.
inline constexpr char AutoDialType[] = "AutoDialType";
inline constexpr int AutoDialTypeDefault = 0;
// Minutes before an item's end to dial, 5-60 (copy ConnectMinutes).
inline constexpr char ConnectTime[] = "ConnectTime";
inline constexpr int ConnectTimeDefault = 5;
// Minutes after the end to hang up, 1-60 (copy HangupMinutes).
inline constexpr char HangupTime[] = "HangupTime";
inline constexpr int HangupTimeDefault = 2;
// Seconds between dial attempts, 1-99 (copy RetryDialSeconds).
inline constexpr char RetryDialTime[] = "RetryDialTime";
inline constexpr int RetryDialTimeDefault = 30;
// Dial attempts, 1-99 (copy MaxDialAttempts).
inline constexpr char MaxAttempts[] = "MaxAttempts";
inline constexpr int MaxAttemptsDefault = 3;

// Scope of an automatic refresh: 0 all items, 1 the current category, 2 the selected item.
inline constexpr char AutoUpdateOpt[] = "AutoUpdateOpt";
inline constexpr int AutoUpdateOptDefault = 0;
// Scope of a refresh from the toolbar: 0 all items, 1 as AutoUpdateOpt.
inline constexpr char ManualOption[] = "ManualOption";
inline constexpr int ManualOptionDefault = 0;
// "1": a refresh run from the countdown or the UpdateAll button sets the clock first.
inline constexpr char AutoUpdateSync[] = "AutoUpdateSync";
inline constexpr int AutoUpdateSyncDefault = 0;
// "1": automatic refreshing is on from start-up.
inline constexpr char AutoUpdateStart[] = "AutoUpdateStart";
inline constexpr int AutoUpdateStartDefault = 0;
// Automatic refresh period in minutes (copy UpdateMinutes while automatic refreshing is on).
// Start-up writes RefreshAtStartUp whenever the key is missing or empty; the toggle reads it
// with 0 (and then refuses), the settings dialog with 60.
inline constexpr char Refresh[] = "Refresh";
inline constexpr int RefreshAtStartUp = 60;
inline constexpr int RefreshDefaultAtToggle = 0;
inline constexpr int RefreshDefaultInDialog = 60;

// "1": sound effects on. Off at every reader (the sound toggle and the start-up's status-bar
// icon read "0", the bidding code and the settings dialog False).
inline constexpr char Sound[] = "Sound";
inline constexpr bool SoundDefault = false;
inline constexpr char SoundDefaultAtToggle[] = "0";
// "1": set the clock at start-up and before bids.
inline constexpr char ClockSet[] = "ClockSet";
inline constexpr bool ClockSetDefault = false;
// Clock source: 0 public daytime servers, 1 the auction site's time page.
inline constexpr char TimeSync[] = "TimeSync";
inline constexpr int TimeSyncDefault = 0;
// "1": opening a saved search or the search page also opens the Auto List bar.
inline constexpr char AutoList[] = "AutoList";
inline constexpr int AutoListDefault = 0;
// "1": sign in for mature-audience items when a page asks for it.
inline constexpr char AdultLogin[] = "AdultLogin";
inline constexpr int AdultLoginDefault = 0;
// "1": the clipboard's Auto Add (copy AutoAddOn).
inline constexpr char AutoAdd[] = "AutoAdd";
inline constexpr bool AutoAddDefault = false;
// "1": open the comment editor after an item is added.
inline constexpr char AutoComment[] = "AutoComment";
inline constexpr int AutoCommentDefault = 0;
// "True" once the one-time start-up version check has read the published version.
inline constexpr char VerChk[] = "VerChk";
inline constexpr bool VerChkDefault = false;
// "True"/"False": the program starts with the desktop session.
inline constexpr char AutoRun[] = "AutoRun";
inline constexpr bool AutoRunDefault = false;

// The page the DSL or cable automatic connect opens. Start-up writes the US site's home page
// (no trailing slash) when it is missing or empty; its reader's default is the empty text.
inline constexpr char HomePage[] = "HomePage";
inline constexpr char HomePageDefault[] = "";
// The US site's search page; start-up writes it when missing or empty, nothing else reads it.
inline constexpr char Search[] = "Search";

// Row colours (copies BidSetColor, IntelliBidColor, ValidatedColor, HighBidderColor,
// OutBidColor, GridColor); "Default Colors" writes these same defaults.
inline constexpr char ColorBid[] = "ColorBid";
inline constexpr quint32 ColorBidDefault = 65535; // yellow
inline constexpr char ColorIntel[] = "ColorIntel";
inline constexpr quint32 ColorIntelDefault = 16776960; // cyan
inline constexpr char ColorVal[] = "ColorVal";
inline constexpr quint32 ColorValDefault = 33023; // orange
inline constexpr char ColorHiBid[] = "ColorHiBid";
inline constexpr quint32 ColorHiBidDefault = 65280; // green
inline constexpr char ColorOutBid[] = "ColorOutBid";
inline constexpr quint32 ColorOutBidDefault = 255; // red; also the alarm's flash colour
inline constexpr char ColorGrid[] = "ColorGrid";
inline constexpr quint32 ColorGridDefault = 16777215; // white: the grid and the item-number box

// The alarm settings as an alarm word in decimal text.
inline constexpr char AlarmValues[] = "AlarmValues";
inline constexpr int AlarmValuesDefault = 0;
// Last lead time entered in the bid set-up dialog, seconds.
inline constexpr char LastBidTime[] = "LastBidTime";
inline constexpr int LastBidTimeDefault = 15;

// Comment list of the feedback dialog: 0 buyer, 1 seller; and the remembered positions.
inline constexpr char BuySellIndex[] = "BuySellIndex";
inline constexpr int BuySellIndexDefault = 0;
inline constexpr char FeedbackBuyer[] = "FeedbackBuyer";
inline constexpr int FeedbackBuyerDefault = 0;
inline constexpr char FeedbackSeller[] = "FeedbackSeller";
inline constexpr int FeedbackSellerDefault = 0;

// Window positions in twips. The comment editor is centred on the screen when they are missing.
inline constexpr char CommentPosLeft[] = "CommentPosLeft";
inline constexpr char CommentPosTop[] = "CommentPosTop";
inline constexpr char GroupAddLeft[] = "GroupAddLeft";
inline constexpr int GroupAddLeftDefault = 1000;
inline constexpr char GroupAddTop[] = "GroupAddTop";
inline constexpr int GroupAddTopDefault = 1000;
} // namespace Options

// The country site and the clock format. The seven site keys are written together from one
// row of the site table; their readers fall back to the US site. The US site's addresses are
// taken from the site-address settings, so they have no constant here.
namespace Locale {
inline constexpr char Section[] = "Locale";

// Row 0-12 of the site table (copy CurSiteIndex, not loaded at start-up).
inline constexpr char SiteIndex[] = "SiteIndex";
inline constexpr int SiteIndexDefault = 0;
// Home page address, with a trailing slash; default the US home page without one.
inline constexpr char HomeSite[] = "HomeSite";
inline constexpr char HomeTitle[] = "HomeTitle";
inline constexpr char HomeTitleDefault[] = "eBay Home";
// Search page address; default the US home page without a trailing slash (not its search page).
inline constexpr char SearchURL[] = "SearchURL";
inline constexpr char SearchTitle[] = "SearchTitle";
inline constexpr char SearchTitleDefault[] = "eBay Search";
// Letters the site prints before prices (copy CurrencyPrefix).
inline constexpr char Currency[] = "Currency";
inline constexpr char CurrencyDefault[] = "US";
// Item-page host address with a trailing slash; default the US one.
inline constexpr char CGI[] = "CGI";
// The site's word for days (copy DayWord); the US row itself writes "Days".
inline constexpr char Day[] = "Day";
inline constexpr char DayDefault[] = "Day";
// Clock format: 0 as the locale says, 1 12-hour, 2 24-hour (copies TimeFormatMode, TimeFormatStr).
inline constexpr char TimeFormat[] = "TimeFormat";
inline constexpr int TimeFormatDefault = 0;
} // namespace Locale

// Key: auction-site user ID; value: that user's site password, protected.
// IDs that differ only in case are one key.
namespace Users {
inline constexpr char Section[] = "Users";
} // namespace Users

// Key: user ID; value "1" when the password is asked at start-up and when switching to the
// user, "0" when not. Read by comparing with "1"; start-up reads it with "0", the users page
// and the login gate with "".
namespace LogIn {
inline constexpr char Section[] = "LogIn";
inline constexpr char Asked[] = "1";
inline constexpr char NotAsked[] = "0";
inline constexpr char DefaultAtStartUp[] = "0";
inline constexpr char DefaultAtUsers[] = "";
} // namespace LogIn

// Key: category name; value "1" for the current category, "0" for the others. Adding a user
// and the first-run wizard write the two starting categories.
namespace Categories {
inline constexpr char Section[] = "Categories";
inline constexpr char Current[] = "1";
inline constexpr char Other[] = "0";
inline constexpr char GeneralCategory[] = "General";
inline constexpr char ClosedItemsCategory[] = "Closed Items";
} // namespace Categories

// Key: link name; value: its address.
namespace Links {
inline constexpr char Section[] = "Links";
} // namespace Links

// Key: search name; value: its address.
namespace Searches {
inline constexpr char Section[] = "Searches";
} // namespace Searches

// Dial-up choices. The two passwords are protected; an empty password is stored empty.
namespace DUN {
inline constexpr char Section[] = "DUN";
// Name of the chosen dial-up entry and its position in the entry list.
inline constexpr char ConName[] = "ConName";
inline constexpr char ConNameDefault[] = "";
inline constexpr char Conidx[] = "Conidx";
inline constexpr int ConidxDefault = 0;
// The entry's dial user name, password and phone number (empty when the entry has none).
inline constexpr char Username[] = "Username";
inline constexpr char UsernameDefault[] = "";
inline constexpr char Password[] = "Password";
inline constexpr char PasswordDefault[] = "";
inline constexpr char Phone[] = "Phone";
inline constexpr char PhoneDefault[] = "";
// The default dial user name, password and phone number.
inline constexpr char DefaultUser[] = "DefaultUser";
inline constexpr char DefaultUserDefault[] = "";
inline constexpr char DefaultPassword[] = "DefaultPassword";
inline constexpr char DefaultPasswordDefault[] = "";
inline constexpr char DefaultPhone[] = "DefaultPhone";
inline constexpr char DefaultPhoneDefault[] = "";
// "1": always dial with the default user name, password and phone.
inline constexpr char DefaultStatus[] = "DefaultStatus";
inline constexpr int DefaultStatusDefault = 0;
} // namespace DUN

} // namespace Catalogue
