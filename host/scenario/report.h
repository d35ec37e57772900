// Machine-readable results of scenario runs: a JSON report (play --report)
// and JUnit XML for CI systems (play --junit). Each expectation appears with
// its file and line, what it asked for and what the run had, and whether it
// passed, failed or was not reached; with the key events each line fired and
// the snapshots written.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/scenario/scenario.h"

namespace scenario {

nlohmann::ordered_json report_json(const std::vector<Result>& results);
// The report as the file holds it. Scenario lines, module paths and gauge
// texts are bytes, not always UTF-8 (a Latin-1 file from a Windows editor, a
// readout's degree sign): a byte that is not UTF-8 is written as U+FFFD, in
// the JSON and the XML alike, rather than failing the report.
std::string report_json_text(const std::vector<Result>& results);
std::string junit_xml(const std::vector<Result>& results);

// Writes `text` to `path`; false with `error` on failure, and no file cut
// short left behind when a write failed (a full disk).
bool write_text_file(const std::string& path, const std::string& text, std::string& error);

}  // namespace scenario
