// What a scripted run (gaugehost play) leaves when module code ends it: the
// run's log gets the failure's message as its last line, and the reports it
// was asked for are written saying where and how it ended. Called by the
// supervisor with the failed run's watch record: on Linux in its own process,
// the child dead; on win32 in the failing process, just before it ends.
#pragma once
#include <string>

#include "host/watch.h"

namespace failed_run {

void complete(const host::WatchRecord& watch, const std::string& message);

}  // namespace failed_run
