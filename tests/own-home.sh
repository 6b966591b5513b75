#!/bin/sh
# Runs a test in a home of its own, made afresh for every run: HOME, the XDG folders and the
# program folder, so no test sees the user's files or another test's. The folder stays after
# the run for a look at what the test left; the next run wipes it.
# Usage: own-home.sh FOLDER COMMAND [ARGUMENT...]
set -eu
home=$1
shift
case "$home" in
*/test-home/?*) ;;
*)
    echo "own-home.sh: $home is not a folder under test-home/" >&2
    exit 2
    ;;
esac
# A test may leave a folder it made read-only.
[ -e "$home" ] && chmod -R u+rwx "$home"
rm -rf "$home"
# As on a new account: the home and the runtime folder exist, the rest the programs make.
mkdir -p "$home/runtime"
chmod 700 "$home" "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime" \
    TQ_PROGRAM_DIR="$home/program"
# Nor the machine's system bus (NetworkManager): a test that needs one starts its own.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/no-system-bus"
exec "$@"
