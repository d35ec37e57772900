// What a scripted run (gaugehost play) leaves when module code ends it: the
// run's log gets the failure's message as its last line, and the reports it
// was asked for are written saying where and how it ended. Called by the
// supervisor, in its own process, with the dead child's watch record.
#pragma once
#include <string>

#include "host/watch.h"

namespace failed_run {

void complete(const host::WatchRecord& watch, const std::string& message);

}  // namespace failed_run
