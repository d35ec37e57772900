// The loader follows no pointer of the gauge header out of the module's image:
// the header Linkage lists, its name (which must end within the image), the
// element list cell, the root it holds and the seven routines. A module whose
// header points elsewhere is refused when it is loaded, with one message
// naming the field (exit 2), where the loader used to read through it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/module.h"
#include "host/module_image.h"
#include "tests/support/command_run.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) { return std::string(GAUGESET_FIXTURE_DIR) + "/" + name + ".so"; }

// A module image in memory: one span holding a header and what it points at,
// its routines pointing at bytes of the span (they are checked, never called).
struct FakeImage {
  GaugeHeader header{};
  ElementHeader* cell = nullptr;
  StaticElement root{};
  unsigned char code[8] = {};
  char name[8] = "fake";
  char end[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};  // the span's last bytes: a text here has no NUL within it

  FakeImage() {
    static_assert(sizeof(FakeImage) == offsetof(FakeImage, end) + sizeof end, "the text at the end ends the span");
    header.version = kGaugeHeaderVersion;
    header.name = name;
    header.element_list = &cell;
    cell = &root.header;
    root.header.kind = kElementStatic;
    header.query_routine = reinterpret_cast<QueryRoutine>(&code[0]);
    header.install_routine = reinterpret_cast<InstallRoutine>(&code[1]);
    header.initialize_routine = reinterpret_cast<PlainRoutine>(&code[2]);
    header.update_routine = reinterpret_cast<PlainRoutine>(&code[3]);
    header.generate_routine = reinterpret_cast<GenerateRoutine>(&code[4]);
    header.draw_routine = reinterpret_cast<PlainRoutine>(&code[5]);
    header.kill_routine = reinterpret_cast<PlainRoutine>(&code[6]);
  }
  host::ModuleImage image() const {
    return host::ModuleImage({{reinterpret_cast<const uint8_t*>(this), sizeof *this, true}});
  }
};

template <typename T>
T* at(uintptr_t address) {
  return reinterpret_cast<T*>(address);
}

TEST(HeaderCheck, EveryPointerOfTheHeaderIsCheckedToLieInTheImage) {
  FakeImage fake;
  EXPECT_EQ(host::gauge_header_fault(fake.image(), &fake.header), "");
  const GaugeHeader good = fake.header;
  ElementHeader* const good_cell = fake.cell;
  const struct Row {
    const char* name;
    std::function<void(FakeImage&)> bend;
    std::string fault;  // the start of it
  } rows[] = {
      {"a name outside", [](FakeImage& f) { f.header.name = at<const char>(0x5A5A5A5A); },
       "gauge header name (at 0x5A5A5A5A) lies outside the module"},
      {"a name without its NUL", [](FakeImage& f) { f.header.name = f.end; },
       "gauge header name (at image+0x"},
      {"an element list cell outside",
       [](FakeImage& f) { f.header.element_list = at<ElementHeader*>(0x5A5A5A58); },
       "gauge header element list cell (at 0x5A5A5A58) lies outside the module"},
      {"a misaligned element list cell",
       [](FakeImage& f) { f.header.element_list = reinterpret_cast<ElementHeader**>(f.code + 1); },
       "gauge header element list cell (at image+0x"},
      {"a root outside", [](FakeImage& f) { f.cell = at<ElementHeader>(0x10); },
       "gauge header root element (at 0x10) lies outside the module"},
      {"a routine outside",
       [](FakeImage& f) { f.header.draw_routine = reinterpret_cast<PlainRoutine>(uintptr_t(0x5A5A5A5A)); },
       "gauge header draw routine (at 0x5A5A5A5A) lies outside the module"},
      // The checks the loader made before keep their messages.
      {"no name", [](FakeImage& f) { f.header.name = nullptr; }, "gauge header has no name"},
      {"no root", [](FakeImage& f) { f.cell = nullptr; }, "gauge header has no element list"},
      {"no routine", [](FakeImage& f) { f.header.kill_routine = nullptr; }, "gauge header has no kill routine"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.bend(fake);
    const std::string fault = host::gauge_header_fault(fake.image(), &fake.header);
    EXPECT_EQ(fault.substr(0, r.fault.size()), r.fault) << fault;
    fake.header = good;
    fake.cell = good_cell;
  }
  const std::string no_nul = [&] {
    fake.header.name = fake.end;
    return host::gauge_header_fault(fake.image(), &fake.header);
  }();
  EXPECT_NE(no_nul.find(") has no NUL within the module"), std::string::npos) << no_nul;
  // A header that is itself outside the image is not read at all.
  EXPECT_EQ(host::gauge_header_fault(fake.image(), at<GaugeHeader>(0x5A5A5A58)),
            "Linkage gauge header (at 0x5A5A5A58) lies outside the module");
  // Where the image's spans cannot be told, the pointers are taken as they are.
  fake.header = good;
  fake.header.name = at<const char>(0x5A5A5A5A);
  EXPECT_EQ(host::gauge_header_fault(host::ModuleImage(std::vector<host::loader::Region>{}), &fake.header), "");
}

TEST(HeaderCheck, AModuleWhoseHeaderNamesNoTextOfItsOwnIsRefused) {
  const std::string bad = fixture("lint_header_name");
  const std::string fault = "gauge header name (at 0x5A5A5A5A) lies outside the module";
  try {
    host::Module module(bad);
    ADD_FAILURE() << "loaded";
  } catch (const host::LoadError& e) {
    EXPECT_EQ(std::string(e.what()), bad + ": " + fault);
  }
  EXPECT_NO_THROW(host::Module(fixture("lint_clean")));

  const fs::path dir = fs::path(GAUGESET_BINARY_DIR "/scratch") / "header_check";
  fs::create_directories(dir);
  for (const std::string& args : {"info " + bad, "lint " + bad, "render " + bad + " -o " + (dir / "x.png").string()}) {
    SCOPED_TRACE(args);
    CommandRun run = run_command(dir, std::string(GAUGEHOST) + " " + args);
    EXPECT_EQ(run.code, 2);
    ASSERT_EQ(run.err.size(), 1u) << (run.err.empty() ? "" : run.err[0]);
    EXPECT_NE(run.err[0].find(bad + ": " + fault), std::string::npos) << run.err[0];
  }
}

}  // namespace
