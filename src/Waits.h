#pragma once

struct Context;

// While one of the engine's waits (or a timer's handler) is below: "Busy, Download In
// Progress...." and true. A command that asks the user something checks it first, so its box
// never holds the wait below it until it is answered.
bool RefuseWhileWaiting(Context& ctx);
