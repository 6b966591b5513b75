#include "settings/SetupConnections.h"

namespace SetupConnections {

void Load(Context&, SetupState&) {}

void EndTest(Context&, SetupState&) {}

} // namespace SetupConnections
