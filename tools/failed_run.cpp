/*
 * Turns the watch record of a failed run into a scenario result, so that the ordinary report
 * writers serve here too. The log is completed first, then each report that has a path; a failed
 * write is only a warning and does not hold back the others.
 */
#include "tools/failed_run.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "host/file_path.h"
#include "host/scenario/report.h"
#include "host/scenario/scenario.h"

namespace failed_run {

namespace {

// The line of the step running, from "FILE:LINE" when FILE is the run's.
int step_line(const std::string& step, const std::string& file) {
  // For the file a.scn, the step "a.scn:12" gives 12; another file's step or one with nothing
  // after the colon gives 0.
  if (file.empty() || step.size() <= file.size() + 1 || step.compare(0, file.size(), file) != 0 ||
      step[file.size()] != ':')
    return 0;
  const std::string digits = step.substr(file.size() + 1);
  // Nine digits at most, so that the number fits an int.
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
  return std::atoi(digits.c_str());
}

}  // namespace

void complete(const host::WatchRecord& watch, const std::string& message) {
  const std::string file = watch.run_scenario;
  if (file.empty()) return;
  if (watch.run_log[0]) {
    // Opened to append, which keeps what the run had logged.
    std::ofstream log(host::to_path(watch.run_log), std::ios::binary | std::ios::app);
    log << "MODULE FAILED: " << message << "\n";
    if (!log) std::cerr << "gaugehost: warning: cannot write " << watch.run_log << "\n";
  }
  scenario::Result result;
  result.file = file;
  result.code = scenario::kModuleFailed;
  result.line = step_line(watch.scenario, file);
  result.message = message;
  result.frames = watch.run_frames.load();
  std::string error;
  if (watch.run_report[0] &&
      !scenario::write_text_file(watch.run_report, scenario::report_json_text({result}), error))
    std::cerr << "gaugehost: warning: " << error << "\n";
  if (watch.run_junit[0] && !scenario::write_text_file(watch.run_junit, scenario::junit_xml({result}), error))
    std::cerr << "gaugehost: warning: " << error << "\n";
}

}  // namespace failed_run
