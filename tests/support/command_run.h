// Runs a shell command line for a test, its standard output and error kept as
// lines in files of the test's folder, its input empty.
//
//   CommandRun r = run_command(dir, GAUGEHOST_EXE " info hydpress");
//   EXPECT_EQ(r.code, 0);  r.out[0] ...
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct CommandRun {
  int code = -1;  // the exit code; -1 when it ended on a signal
  std::vector<std::string> out, err;
};

inline std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline CommandRun run_command(const std::filesystem::path& dir, const std::string& command_line) {
  const std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  const std::string command =
      command_line + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
  const int status = std::system(command.c_str());
  CommandRun r;
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  r.out = lines_of(out);
  r.err = lines_of(err);
  return r;
}
