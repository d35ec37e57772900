/*
 * Runs a module for a few frames in a host of its own and condenses what the host logged and what
 * the gauge's records name into one Contract. That struct holds plain copies, so the JSON and text
 * writers need no host and add what the token and event tables know at print time. A second use
 * starts from hosts that have already run: the tokens they read and the failure keys their
 * elements list are pooled, and given inputs found in neither pool are reported.
 */
#include "host/contract.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "host/element_paths.h"
#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "host/scenario/scenario.h"
#include "host/sim_model.h"
#include "host/token_names.h"

namespace host {

namespace {
// Six significant digits without trailing zeros: 360 gives "360", 0.5 gives "0.5" and 1234567
// gives "1.23457e+06".
std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Builds the bracketed part from the unit outwards: unit "degrees" with range 0 to 360 becomes
// "(degrees, 0 to 360)", and a flag word puts its own label in front. With none of the three, no
// brackets are printed. An empty `sim` means there is no sim model note.
std::string what_of(uint32_t token) {
  const TokenInfo* t = token_info(token);
  if (!t) return "(not in the host's table)";
  std::string s = t->name;
  std::string unit = t->unit;
  if (t->has_range) unit += std::string(unit.empty() ? "" : ", ") + number(t->min) + " to " + number(t->max);
  if (t->flag_word) unit = "32-bit flag word" + std::string(unit.empty() ? "" : "; ") + unit;
  if (!unit.empty()) s += " (" + unit + ")";
  if (*t->sim) s += "; sim model: " + std::string(t->sim);
  return s;
}

std::string event_what(uint32_t id) {
  const KeyEventInfo* e = key_event_info(id);
  if (!e) return "(not in the host's table)";
  std::string s = std::string(e->name) + ": " + e->meaning;
  if (*e->sim) s += "; sim model: " + std::string(e->sim);
  return s;
}
}  // namespace

Contract probe_contract(const std::string& path, int frames) {
  Contract c;
  c.file = path;
  c.frames = frames;
  Host host;
  // Has to be set before load and place: the log is the source of the initialize_var and
  // lookup_var entries below, and calls made while it is off would be absent from the contract.
  host.log_services = true;
  Module& module = host.load(path);
  c.gauge = module.gauge_name();
  Gauge& gauge = host.place(module);
  for (int i = 0; i < frames; ++i) gauge.cycle();

  // Holds indexes and not pointers, because c.tokens may reallocate as it grows. A token met as an
  // element source and again in a lookup keeps its first row and gains a second `read_by` entry.
  std::map<uint32_t, size_t> at;  // token -> index in c.tokens
  auto use = [&](uint32_t token, const std::string& how) {
    if (token == 0) return;
    auto it = at.find(token);
    if (it == at.end()) {
      it = at.emplace(token, c.tokens.size()).first;
      c.tokens.push_back({token, {}});
    }
    std::vector<std::string>& by = c.tokens[it->second].read_by;
    // A linear search keeps the readers in first-seen order while dropping repeats, such as the
    // same lookup made in each frame.
    if (std::find(by.begin(), by.end(), how) == by.end()) by.push_back(how);
  };
  for (const ElementPath& p : element_paths(gauge.module(), gauge.root()))
    for (const ElementSource& s : element_sources(p.element)) use(s.token, p.path + " " + s.role);
  // The log is gone through twice so that tokens from initialize_var come before those only looked
  // up, whatever order the module called in.
  for (const ServiceCall& call : host.service_log())
    if (call.service == "initialize_var") use(call.number, "initialize_var");
  for (const ServiceCall& call : host.service_log())
    if (call.service == "lookup_var") use(call.number, "lookup_var");

  std::map<uint32_t, size_t> fired;
  for (const KeyEvent& e : host.key_events()) {
    auto it = fired.find(e.id);
    if (it == fired.end()) {
      it = fired.emplace(e.id, c.events.size()).first;
      // The count starts at 0 here, and the lines below add the first firing along with later
      // ones. An id fired with 1, 1 and 0 ends as count 3, values {0, 1}.
      c.events.push_back({e.id});
    }
    c.events[it->second].count++;
    c.events[it->second].values.insert(e.value);
  }
  // Taken from the mouse records and not from clicks, so an event appears here even if the run
  // never fired it. Id 0 is skipped, and an id shared by several areas is listed once.
  for (int i = 0; i < gauge.mouse().child_count(); ++i)
    if (uint32_t id = gauge.mouse().child(i)->event_id;
        id && std::find(c.area_events.begin(), c.area_events.end(), id) == c.area_events.end())
      c.area_events.push_back(id);
  return c;
}

nlohmann::json contract_json(const Contract& c) {
  nlohmann::json j;
  j["file"] = c.file;
  j["gauge"] = c.gauge;
  j["frames"] = c.frames;
  // Set to an array explicitly: a key left untouched would be null for a module that reads no
  // token, and readers would have to handle both.
  j["tokens"] = nlohmann::json::array();
  for (const TokenUse& t : c.tokens) {
    nlohmann::json row = {{"token", t.token}, {"read_by", t.read_by}};
    // The descriptive keys exist only for tokens the host's table holds, and `range` and
    // `sim_model` only where they apply, so a reader must treat them as optional.
    if (const TokenInfo* info = token_info(t.token)) {
      row["name"] = info->name;
      row["unit"] = info->unit;
      if (info->has_range) row["range"] = {info->min, info->max};
      row["flag_word"] = info->flag_word;
      if (*info->sim) row["sim_model"] = info->sim;
    }
    j["tokens"].push_back(row);
  }
  j["events"] = nlohmann::json::array();
  for (const FiredEvent& e : c.events) {
    nlohmann::json row = {{"id", e.id}, {"count", e.count}, {"values", e.values}};
    if (const KeyEventInfo* info = key_event_info(e.id)) {
      row["name"] = info->name;
      row["meaning"] = info->meaning;
      if (*info->sim) row["sim_model"] = info->sim;
    }
    j["events"].push_back(row);
  }
  j["area_events"] = c.area_events;
  return j;
}

std::string contract_text(const Contract& c) {
  std::ostringstream out;
  out << c.file << "\n  gauge \"" << scenario::visible(c.gauge) << "\"\n  tokens read:";
  if (c.tokens.empty()) out << " none";
  out << "\n";
  for (const TokenUse& t : c.tokens) {
    out << "    " << t.token << "  " << what_of(t.token) << "\n      read by:";
    // The first entry gets a space after the colon and later ones a comma.
    for (size_t i = 0; i < t.read_by.size(); ++i) out << (i ? ", " : " ") << t.read_by[i];
    out << "\n";
  }
  out << "  key events fired in " << c.frames << " frames over the default values:";
  if (c.events.empty()) out << " none";
  out << "\n";
  for (const FiredEvent& e : c.events) {
    // "time" follows the number of firings but "value" the number of distinct values: three
    // firings with value 1 print "3 times, value 1".
    out << "    " << e.id << "  " << event_what(e.id) << "\n      " << e.count << (e.count == 1 ? " time" : " times")
        << ", value" << (e.values.size() == 1 ? "" : "s");
    for (uint32_t v : e.values) out << " " << v;
    out << "\n";
  }
  // Left out altogether when empty, unlike the two sections above, which print "none".
  if (!c.area_events.empty()) {
    out << "  key events its mouse areas fire when clicked:\n";
    for (uint32_t id : c.area_events) out << "    " << id << "  " << event_what(id) << "\n";
  }
  return out.str();
}

std::set<uint32_t> failure_keys(Gauge& gauge) {
  std::set<uint32_t> keys;
  for (const ElementPath& p : element_paths(gauge.module(), gauge.root())) {
    const FailureRecord* list = p.element->failures;
    // The null test comes before the indexing, and the bound before the read of the key, so a list
    // without its end record (key 0) is read for kMaxFailureRecords entries at most.
    for (int i = 0; list && i < kMaxFailureRecords && list[i].key; ++i) keys.insert(list[i].key);
  }
  return keys;
}

std::vector<std::string> unused_input_warnings(const std::vector<Host*>& hosts,
                                               const std::vector<GivenInput>& tokens,
                                               const std::vector<GivenInput>& failures) {
  std::vector<std::string> warnings;
  if (hosts.empty()) return warnings;
  std::set<uint32_t> read, listed, warned;
  size_t gauges = 0;
  for (Host* host : hosts) {
    // Hosts that share a token store hand over the same tokens again, which the set absorbs.
    const std::set<uint32_t>& by_host = host->variables().tokens_read();
    read.insert(by_host.begin(), by_host.end());
    for (const auto& gauge : host->gauges()) {
      std::set<uint32_t> keys = failure_keys(*gauge);
      listed.insert(keys.begin(), keys.end());
    }
    gauges += host->gauges().size();
  }
  // Chooses the wording only; with hosts but no gauges at all the "no loaded gauge" form is used.
  const bool one = gauges == 1;
  // The host's own token, which its sim model reads (a recorded session sets it).
  read.insert(SimModel::kYokeShownToken);
  // `warned` is filled only when the token is unread, and its insert succeeds once per number, so
  // the message carries the text of the first mention.
  for (const GivenInput& t : tokens)
    if (!read.count(t.number) && warned.insert(t.number).second)
      warnings.push_back(t.given + ": " + (one ? "the gauge does not read" : "no loaded gauge reads") + " token " +
                         std::to_string(t.number));
  // Tokens and failure keys are separate number ranges: without this, a warning about token 12
  // would silence one about failure key 12.
  warned.clear();
  for (const GivenInput& f : failures)
    if (!listed.count(f.number) && warned.insert(f.number).second)
      warnings.push_back(f.given + ": " + (one ? "the gauge's failure lists do not hold" : "no loaded gauge lists") +
                         " failure key " + std::to_string(f.number));
  return warnings;
}

}  // namespace host
