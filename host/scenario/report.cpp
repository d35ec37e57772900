/*
 * Turns the results of scenario runs into a JSON report or JUnit XML, and writes such text to a
 * path. Both builders only read the list of results and keep no state between calls. The JSON text
 * is a dump of the tree that report_json builds, while the XML is put together by hand, with
 * names, messages and log texts passed through one escaping function. A caller builds the whole
 * text first and then hands it to write_text_file, which reports a failed open or write through
 * its return value and an error string.
 */
#include "host/scenario/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/file_path.h"

namespace scenario {

namespace {

// NotRun has no case of its own: the default covers it, so a status added later would read as "not
// run" until it gets a case here.
const char* status_name(ExpectationResult::Status s) {
  switch (s) {
    case ExpectationResult::Status::Passed: return "passed";
    case ExpectationResult::Status::Failed: return "failed";
    default: return "not run";
  }
}

// A code outside the three named ones falls to "bad input", the same fallback as the counters in
// report_json, so the summary and the rows agree.
const char* result_name(int code) {
  return code == kPassed ? "passed" : code == kExpectationFailed ? "failed" : code == kModuleFailed ? "module failed" : "bad input";
}

// The length of the UTF-8 sequence at text[i], or 0 when it is not one
// (a stray continuation byte, a sequence cut short, overlong or beyond U+10FFFF,
// a surrogate).
size_t utf8_length(const std::string& text, size_t i) {
  // A read past the end gives 0, which is not a continuation byte, so a sequence cut short by the
  // end of the text fails the loop below without a length test of its own.
  const auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  const unsigned c = byte(i);
  if (c < 0x80) return 1;
  // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so they get 0,
  // as do the continuation bytes 80 to BF. E2, for example, gives 3.
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // After these four first bytes the second has a narrower range: E0 9F would be overlong, ED A0
  // begins a surrogate, F0 8F is overlong and F4 90 lies beyond U+10FFFF.
  const unsigned second = byte(i + 1);
  if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
      (c == 0xF4 && second > 0x8F))
    return 0;
  return n;
}

// Serves attribute values and element content alike, hence both kinds of quote. A bad byte uses up
// just itself, so decoding picks up again at the next one: the bytes 41 B0 42 become A, U+FFFD, B.
std::string xml(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and would
    // not pass this test.
    if (static_cast<unsigned char>(c) >= 0x80) {
      const size_t n = utf8_length(text, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD: the file says it is UTF-8
      } else {
        out.append(text, i, n);
        // The loop's own ++i takes the last step, so a sequence of three bytes moves i by two
        // here.
        i += n - 1;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters other than tab and newline have no place in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
          out += ' ';
        else
          out += c;
    }
  }
  return out;
}

std::string stem(const std::string& file) { return host::from_path(host::to_path(file).stem()); }

}  // namespace

// The ordered type keeps keys in the order they are set below, and the scenarios keep the order of
// the results.
nlohmann::ordered_json report_json(const std::vector<Result>& results) {
  using json = nlohmann::ordered_json;
  json scenarios = json::array();
  int passed = 0, failed = 0, bad = 0, module_failed = 0;
  // Each result adds to exactly one counter, so the four counters sum to the number of results.
  for (const Result& r : results) {
    (r.code == kPassed ? passed : r.code == kExpectationFailed ? failed : r.code == kModuleFailed ? module_failed : bad)++;
    json s;
    s["file"] = r.file;
    s["result"] = result_name(r.code);
    s["exit_code"] = r.code;
    // The message and the line are left out when empty or zero, so a reader of the report must
    // treat both keys as optional.
    if (!r.message.empty()) s["message"] = r.message;
    if (r.line) s["line"] = r.line;
    s["frames"] = r.frames;
    // Set before the loop so that a scenario without expectations still has the key, with an empty
    // array. The events and snapshots below do the same.
    s["expectations"] = json::array();
    for (const ExpectationResult& e : r.expectations) {
      // Each inner pair begins with a string, which is how the library tells an object from an
      // array in a braced list.
      json row = {{"file", r.file},       {"line", e.line},
                            {"source", e.source},   {"status", status_name(e.status)},
                            {"passed", e.status == ExpectationResult::Status::Passed}};
      if (e.status != ExpectationResult::Status::NotRun) {
        row["expected"] = e.expected;
        row["got"] = e.got;
      }
      s["expectations"].push_back(row);
    }
    s["events"] = json::array();
    for (const FiredEventRecord& e : r.events)
      s["events"].push_back({{"file", r.file}, {"line", e.line}, {"id", e.id}, {"value", e.value}});
    s["snapshots"] = json::array();
    for (const SnapshotRecord& p : r.snapshots)
      s["snapshots"].push_back({{"file", r.file}, {"line", p.line}, {"name", p.name}, {"written", p.file}});
    s["warnings"] = r.warnings;
    scenarios.push_back(s);
  }
  json out;
  out["summary"] = {{"passed", passed}, {"failed", failed}, {"bad_input", bad}, {"module_failed", module_failed}};
  out["scenarios"] = scenarios;
  return out;
}

std::string report_json_text(const std::vector<Result>& results) {
  // Indented by two spaces, with characters beyond ASCII kept as they are. The replace handler is
  // needed because the library's default one throws on invalid UTF-8.
  return report_json(results).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// One test suite per scenario, one test case per expectation line; a bad
// input, and module code that ended the run, is an error case of its own.
std::string junit_xml(const std::vector<Result>& results) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
  for (const Result& r : results) {
    // The counts stand in the suite's opening tag, so the expectations are walked once to count
    // them and again to write them.
    int failures = 0, skipped = 0;
    for (const ExpectationResult& e : r.expectations) {
      failures += e.status == ExpectationResult::Status::Failed;
      skipped += e.status == ExpectationResult::Status::NotRun;
    }
    const bool bad = r.code == kBadInput || r.code == kModuleFailed;
    // The error case stands beside the expectations, not in place of one: three expectations and a
    // bad input give tests="4" and errors="1".
    const size_t tests = r.expectations.size() + (bad ? 1 : 0);
    out += "  <testsuite name=\"" + xml(r.file) + "\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"" + std::to_string(bad ? 1 : 0) + "\" skipped=\"" +
           std::to_string(skipped) + "\">\n";
    if (bad)
      out += "    <testcase classname=\"" + xml(stem(r.file)) + "\" name=\"" + xml(r.file) + "\" file=\"" +
             xml(r.file) + "\" line=\"" + std::to_string(r.line) + "\">\n      <error message=\"" +
             xml(r.message) + "\"/>\n    </testcase>\n";
    for (const ExpectationResult& e : r.expectations) {
      // The line number in the name keeps two expectations with the same text apart.
      out += "    <testcase classname=\"" + xml(stem(r.file)) + "\" name=\"" + xml(std::to_string(e.line) + ": " + e.source) +
             "\" file=\"" + xml(r.file) + "\" line=\"" + std::to_string(e.line) + "\"";
      if (e.status == ExpectationResult::Status::Passed) {
        out += "/>\n";
        continue;
      }
      out += ">\n";
      // The order of the branches matters: the bad input's own line is NotRun too, and the last
      // branch would call it not reached.
      if (e.status == ExpectationResult::Status::Failed)
        out += "      <failure message=\"" + xml("expected " + e.expected + ", got " + e.got) + "\">" +
               xml(r.file + ":" + std::to_string(e.line) + ": " + e.source + "\nexpected " + e.expected +
                   "\ngot " + e.got) +
               "</failure>\n";
      else if (e.status == ExpectationResult::Status::NotRun && r.code == kBadInput && e.line == r.line)
        out += "      <skipped message=\"not checked: this line is the bad input the run ended at\"/>\n";
      else if (e.status == ExpectationResult::Status::NotRun)
        out += "      <skipped message=\"not reached: the run ended at line " + std::to_string(r.line) + "\"/>\n";
      out += "    </testcase>\n";
    }
    // Gathered first so that the element is written only when it has content. All events come
    // before all snapshots, so lines do not interleave as they happened.
    std::string log;
    for (const FiredEventRecord& e : r.events)
      log += std::to_string(e.line) + ": event " + std::to_string(e.id) + "=" + std::to_string(e.value) + "\n";
    for (const SnapshotRecord& p : r.snapshots)
      log += std::to_string(p.line) + ": snapshot " + p.name + " written to " + p.file + "\n";
    if (!log.empty()) out += "    <system-out>" + xml(log) + "</system-out>\n";
    std::string warnings;
    for (const std::string& w : r.warnings) warnings += "warning: " + w + "\n";
    if (!warnings.empty()) out += "    <system-err>" + xml(warnings) + "</system-err>\n";
    out += "  </testsuite>\n";
  }
  out += "</testsuites>\n";
  return out;
}

bool write_text_file(const std::string& path, const std::string& text, std::string& error) {
  std::error_code ec;
  const std::filesystem::path p = host::to_path(path);
#ifndef _WIN32
  // A file that is this process's standard output (/dev/stdout with the
  // output sent to a file): opened again it would be cut to nothing and then
  // written over by what is printed next, so the text goes where it prints.
  struct stat named {}, standard_output {};
  // Device and inode together tell whether two names are the same file. A pipe or a terminal is
  // not a regular file and is opened in the usual way below.
  if (::stat(p.c_str(), &named) == 0 && S_ISREG(named.st_mode) && ::fstat(STDOUT_FILENO, &standard_output) == 0 &&
      named.st_dev == standard_output.st_dev && named.st_ino == standard_output.st_ino) {
    std::cout << text << std::flush;
    if (std::cout) return true;
    error = "cannot write " + path + " (standard output)";
    return false;
  }
#endif
  // The error code is not looked at here: a folder that could not be made shows up as a failed
  // open, which is reported.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  // A call that succeeds need not reset errno, so an old value could otherwise be reported as the
  // reason.
  errno = 0;
  std::ofstream out(p, std::ios::binary);
  // The system's reason, when opening the file set one (no folder, no permission).
  const int open_errno = out ? 0 : errno;
  errno = 0;
  out << text;
  // Closing flushes the buffer, so a full disk may show up only now; the stream must be tested
  // after this.
  out.close();
  if (!out) {
    // Or the reason a write failed (a full disk): what was written of it goes,
    // a report cut short being worse for a machine than none.
    const int why = open_errno ? open_errno : errno;
    // A file that could not be opened was not touched and stays. symlink_status does not follow
    // links, so a link or a device at the path is not removed either.
    if (!open_errno && std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ec)))
      std::filesystem::remove(p, ec);
    error = "cannot write " + path + (why ? std::string(" (") + std::strerror(why) + ")" : std::string());
    return false;
  }
  return true;
}

}  // namespace scenario
