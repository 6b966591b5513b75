#pragma once

#include <QString>

struct Context;
class SingleInstance;

// The start form's logic: the second-instance refusal, the first-start record, the version label.
namespace Splash {
// " is Already Running.....!" after the program's title.
QString AlreadyRunningText();
// The refusal a second instance shows before it ends; main() calls it when the single-instance
// lock is held by another process.
void ShowAlreadyRunning(Context& ctx);
// "The Settings Folder Cannot Be Written - " and the reason.
QString FolderNotWritableText(const QString& reason);
// The start's first step: true when the settings folder can be written and this is the only
// instance; otherwise shows why not and returns false, and the program ends without reading
// anything.
bool EnsureSingleInstance(Context& ctx, SingleInstance& instance, const QString& settingsFolder);
// The next step: removes the temporary files that saves of earlier runs, killed before they
// ended, left in the settings folder, the program folder and "Saved Items"; makes the empty item
// list file, the owner's alone, when there is none; makes the settings folder and "Saved Items"
// 0700 and the settings' files 0600 where they were wider, and queues one log line saying so.
// The update's files are looked at only under the program folder's swap lock, which Swapstep
// holds while it works; the start waits for it up to kSwapWaitMs on the program clock, then
// goes on without touching them and says so in the log. A journal kept aside is told in a box.
// True when an update replaced the main program's file, here or while the start waited: this
// process runs other code than the file now holds, and the caller starts the file in its place
// (the log already says what was done to the update, as the new process cannot know it).
bool PrepareFiles(Context& ctx, const QString& settingsFolder);
inline constexpr qint64 kSwapWaitMs = 60000;

// The record lives in the settings store, so removing all settings makes the next start a first
// start again.
inline constexpr char kFirstStartSection[] = "Install";
inline constexpr char kFirstStartKey[] = "Started";
// Sets NewInstallPending on a first start and writes the record at once. Returns
// NewInstallPending.
bool CheckFirstStart(Context& ctx);

// "Version " and the program's version.
QString VersionLabelText();
} // namespace Splash
