#pragma once

struct Context;
struct SetupState;

// The settings dialog's Connections page.
namespace SetupConnections {
// Opening: the connection-type texts, the keyboard layout and the page's controls from its keys.
void Load(Context& ctx, SetupState& st);
// Done, Cancel or Help while a connection test runs: the test ends and the dialog stays open.
void EndTest(Context& ctx, SetupState& st);
} // namespace SetupConnections
