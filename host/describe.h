// A loaded module as data: header, element tree and mouse list, for `info`.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "host/gauge.h"
#include "host/module.h"

namespace host {
// Describes the module's records as loaded; with `gauge`, also what install
// attached (shown size, bitmap sizes).
nlohmann::json describe(Module& module, Gauge* gauge);
// The same as readable text.
std::string describe_text(const nlohmann::json& info);
}  // namespace host
