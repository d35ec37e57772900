// The service table the host writes into every module's ImportTable.
#pragma once
#include "frame/services.h"

namespace host {
// One table for every module: the thirteen services, and a reporter that logs
// and ignores the call in every other entry. Nothing in it is null.
PanelServices* panel_services_table();
}  // namespace host
