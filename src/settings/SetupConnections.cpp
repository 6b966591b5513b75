/*
 * Passes the settings dialog's Connections page on to ConnectionTab; ending a test also selects
 * tab 2.
 */
#include "settings/SetupConnections.h"

#include "connection/ConnectionTab.h"
#include "settings/SetupForm.h"

namespace SetupConnections {

void Load(Context& ctx, SetupState& st) {
    ConnectionTab::Load(ctx, st.Conn);
}

void EndTest(Context& ctx, SetupState& st) {
    st.Tab = 2;
    ConnectionTab::EndTest(ctx, st.Conn);
}

} // namespace SetupConnections
