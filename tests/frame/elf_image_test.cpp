// The loader's checks of a module file's ELF image: a copy cut short anywhere is
// refused (or, had it lost nothing the host needs, loads whole), and a table
// that would have the dynamic loader read or write outside the file's segments
// is refused naming the table, before the dynamic loader touches it.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/describe.h"
#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace {

namespace fs = std::filesystem;

// Truncates or damages scratch copies of the modules, gives each to Host::load and expects a
// LoadError whose text begins with the path and the reason. One test cuts each listed module at
// many lengths; the other finds the tables of one module through Layout and applies one kind of
// damage per copy. Changes are made to bytes in memory and written under a new name, so the module
// files themselves are only read. The offsets used for damage come from the intact file and stay
// right because bytes are overwritten in place and the size never changes.
const char* const kModules[] = {"altalert", "enginestart", "fuelqty",  "hydpress", "rmiadf",
                                "rmivor",   "rmivordme",   "surfaceind", "throttlequad", "yoketoggle"};

// A file that cannot be opened gives an empty vector, not an error, so a caller has to check the
// size itself.
std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
T get(const std::vector<uint8_t>& bytes, size_t at) {
  // Copied out with memcpy because a record in a byte buffer need not be aligned for its type.
  // There is no bounds check: the caller must know that `at` plus the size of T lies within the
  // bytes.
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}
template <class T>
void put(std::vector<uint8_t>& bytes, size_t at, const T& value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A scratch folder; every copy gets a name of its own, since the dynamic loader
// knows files by name.
class ElfImage : public testing::Test {
 protected:
  void SetUp() override {
    // The test name and process id keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::path(GAUGESET_BINARY_DIR) / "elf_image_test" /
           (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code remove_all reports trouble without throwing, so a failed clean-up does
    // not fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string write_copy(const std::string& stem, const uint8_t* data, size_t size) {
    fs::path path = dir_ / (stem + "-" + std::to_string(++copies_) + ".so");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anyone loads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path.string();
  }
  fs::path dir_;
  int copies_ = 0;
};

// Where a module file's tables end: segments, sections and their neighbours,
// the places a cut does the most harm.
std::set<size_t> telling_cuts(const std::vector<uint8_t>& file) {
  std::set<size_t> cuts;
  auto around = [&](uint64_t at) {
    // A boundary at 4096 gives cuts at 4095, 4096 and 4097. The sum is signed so that 0 - 1 does
    // not wrap, and results below 1 or not short of the whole file are dropped, so each cut kept
    // here loses at least one byte.
    for (int64_t d : {-1, 0, 1})
      if (int64_t(at) + d > 0 && uint64_t(int64_t(at) + d) < file.size()) cuts.insert(size_t(int64_t(at) + d));
  };
  const auto header = get<ElfW(Ehdr)>(file, 0);
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    const auto s = get<ElfW(Phdr)>(file, header.e_phoff + i * sizeof(ElfW(Phdr)));
    around(s.p_offset);
    around(s.p_offset + s.p_filesz);
  }
  around(header.e_shoff);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const auto s = get<ElfW(Shdr)>(file, header.e_shoff + i * sizeof(ElfW(Shdr)));
    // A SHT_NOBITS section such as .bss takes no bytes in the file, so its offset plus size marks
    // no boundary there.
    if (s.sh_type != SHT_NOBITS) around(s.sh_offset + s.sh_size);
  }
  return cuts;
}

TEST_F(ElfImage, EveryCutShortCopyIsRefusedOrLoadsWhole) {
  constexpr size_t kEvenCuts = 99;
  size_t refused = 0, loaded = 0;
  for (const char* name : kModules) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> whole = read_file(fs::path(GAUGESET_MODULE_DIR) / (std::string(name) + ".so"));
    // Catches a module that could not be read, and keeps the even cuts apart: above 4096 bytes
    // they lie at least 40 bytes from one another.
    ASSERT_GT(whole.size(), 4096u);
    std::set<size_t> cuts = telling_cuts(whole);
    // Cuts at 1 to 99 hundredths of the size: a file of 50000 bytes is cut at 500, 1000 and so on
    // up to 49500, never at 0 or at its full length.
    for (size_t i = 1; i <= kEvenCuts; ++i) cuts.insert(whole.size() * i / (kEvenCuts + 1));
    // The ELF header of a 64-bit file is 64 bytes, so 63 cuts into it and 64 leaves the header
    // with nothing behind it.
    for (size_t cut : {size_t(0), size_t(1), size_t(63), size_t(64), whole.size() - 1}) cuts.insert(cut);
    for (size_t cut : cuts) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
      const std::string path = write_copy(name, whole.data(), cut);
      host::Host host;
      try {
        host::Module& module = host.load(path);
        // Had the cut taken nothing the host needs, the copy must work whole.
        host::Gauge& gauge = host.place(module);
        gauge.cycle();
        EXPECT_FALSE(host::describe(module, &gauge).empty());
        ++loaded;
      } catch (const host::LoadError& e) {
        const std::string message = e.what();
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the text.
        EXPECT_EQ(message.rfind(path + ": not a loadable module (", 0), 0u) << message;
        ++refused;
      }
      // The host still exists here; on Linux removing a file takes away its name and leaves
      // existing mappings usable.
      fs::remove(path);
    }
  }
  // 990 is the even cuts of ten modules alone, so the boundary cuts have to add to it. The 10 must
  // follow the length of kModules.
  EXPECT_GT(refused, 10 * kEvenCuts);
  // Every module ends with its section headers, so every cut loses some of them.
  EXPECT_EQ(loaded, 0u) << "a copy cut short is refused";
}

// ---- damaged tables ---------------------------------------------------------------

// The parts of a module file a row damages.
struct Layout {
  ElfW(Ehdr) header;
  size_t dynamic_at = 0, dynamic_entries = 0;  // file offset and count of the dynamic section
  std::vector<ElfW(Phdr)> segments;

  explicit Layout(const std::vector<uint8_t>& file) : header(get<ElfW(Ehdr)>(file, 0)) {
    for (unsigned i = 0; i < header.e_phnum; ++i) {
      segments.push_back(get<ElfW(Phdr)>(file, header.e_phoff + i * sizeof(ElfW(Phdr))));
      // The dynamic section is found through its segment, so no section header is needed for it.
      if (segments.back().p_type == PT_DYNAMIC) {
        dynamic_at = segments.back().p_offset;
        dynamic_entries = segments.back().p_filesz / sizeof(ElfW(Dyn));
      }
    }
  }
  // The file offset of dynamic entry `tag`; 0 when there is none.
  size_t entry(const std::vector<uint8_t>& file, int64_t tag) const {
    // Gives the first entry with the tag, which matters for DT_NEEDED, as a module may have
    // several. The walk stops at DT_NULL because entries after it do not count.
    for (size_t i = 0; i < dynamic_entries; ++i) {
      const auto e = get<ElfW(Dyn)>(file, dynamic_at + i * sizeof(ElfW(Dyn)));
      if (e.d_tag == tag) return dynamic_at + i * sizeof(ElfW(Dyn));
      if (e.d_tag == DT_NULL) break;
    }
    // Offset 0 can stand for "none" because the ELF header is there.
    return 0;
  }
  uint64_t value(const std::vector<uint8_t>& file, int64_t tag) const {
    size_t at = entry(file, tag);
    // A missing entry and an entry holding 0 look the same to the caller.
    return at ? get<ElfW(Dyn)>(file, at).d_un.d_val : 0;
  }
  void set(std::vector<uint8_t>& file, int64_t tag, uint64_t v) const {
    size_t at = entry(file, tag);
    // On a missing tag this fails the test but returns from set() only, leaving the file unchanged
    // while the row carries on.
    ASSERT_NE(at, 0u) << "no dynamic entry " << tag;
    auto e = get<ElfW(Dyn)>(file, at);
    e.d_un.d_val = v;
    put(file, at, e);
  }
  // File offset of an address in the file bytes of a loaded segment.
  size_t offset_of(uint64_t address) const {
    // With a segment at address 0x2000, file offset 0x1000 and 0x800 file bytes, address 0x2010
    // gives 0x1010. The bound is p_filesz, not p_memsz, since the zero-filled tail of a segment
    // has no place in the file.
    for (const auto& s : segments)
      if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz)
        return s.p_offset + (address - s.p_vaddr);
    return 0;
  }
  // An address past every segment.
  uint64_t beyond() const {
    uint64_t end = 0;
    for (const auto& s : segments)
      if (s.p_type == PT_LOAD) end = std::max<uint64_t>(end, s.p_vaddr + s.p_memsz);
    // The extra megabyte keeps the address clear of the last segment even after rounding up to a
    // page.
    return end + 0x100000;
  }
};

TEST_F(ElfImage, DamagedTablesAreRefusedNamingTheTable) {
  // The engine start module names libraries, versions and procedure linkage.
  const std::vector<uint8_t> original = read_file(GAUGESET_MODULE_DIR "/enginestart.so");
  const Layout layout(original);
  ASSERT_NE(layout.dynamic_at, 0u);
  // The rows below write where these entries point. With one missing, value() would give 0 and the
  // damage would land somewhere unrelated, so the test stops here instead.
  ASSERT_NE(layout.value(original, DT_RELA), 0u) << "the module has relocations to damage";
  ASSERT_NE(layout.value(original, DT_GNU_HASH), 0u);
  ASSERT_NE(layout.value(original, DT_JMPREL), 0u);
  ASSERT_NE(layout.value(original, DT_VERNEED), 0u);
  ASSERT_NE(layout.value(original, DT_RELACOUNT), 0u);
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    // Compared as a beginning, so a row may leave off the end of a longer message.
    const char* message;  // after "not a loadable module ("
  } rows[] = {
      {"the section headers past the end",
       [&](auto& f) { put(f, offsetof(ElfW(Ehdr), e_shoff), uint64_t(f.size() - 64)); },
       "cut short: its section headers reach past the end of the file"},
      {"a section past the end",
       [&](auto& f) {
         // Section 0 is the reserved null entry, so section 1 is the first real one. A size equal
         // to the whole file, added to its offset, must run past the end.
         auto s = get<ElfW(Shdr)>(f, layout.header.e_shoff + sizeof(ElfW(Shdr)));
         s.sh_size = f.size();
         put(f, layout.header.e_shoff + sizeof(ElfW(Shdr)), s);
       },
       "cut short: section 1"},
      {"the section names in no section", [&](auto& f) { put(f, offsetof(ElfW(Ehdr), e_shstrndx), uint16_t(999)); },
       "damaged: its section names are in a section it does not have"},
      {"the string table beyond the segments", [&](auto& f) { layout.set(f, DT_STRTAB, layout.beyond()); },
       "damaged: its string table lies outside the file bytes of its segments"},
      {"the string table larger than the file", [&](auto& f) { layout.set(f, DT_STRSZ, f.size() * 4); },
       "damaged: its string table lies outside"},
      {"a needed library's name past the strings", [&](auto& f) { layout.set(f, DT_NEEDED, 1u << 30); },
       "damaged: a name of its dynamic section lies past its string table"},
      {"the symbol table beyond the segments", [&](auto& f) { layout.set(f, DT_SYMTAB, layout.beyond()); },
       "damaged: its symbol table lies outside the file bytes of its segments"},
      {"no hash buckets",
       [&](auto& f) { put(f, layout.offset_of(layout.value(f, DT_GNU_HASH)), uint32_t(0)); },
       "damaged: its GNU hash table has no buckets"},
      {"a hash filter of three words",
       [&](auto& f) { put(f, layout.offset_of(layout.value(f, DT_GNU_HASH)) + 8, uint32_t(3)); },
       "damaged: its GNU hash table's filter is not a power of two words"},
      {"relocations beyond the segments", [&](auto& f) { layout.set(f, DT_RELA, layout.beyond()); },
       "damaged: its dynamic relocation table lies outside the file bytes of its segments"},
      {"a relocation writing outside the segments",
       [&](auto& f) {
         const size_t at = layout.offset_of(layout.value(f, DT_RELA));
         auto r = get<ElfW(Rela)>(f, at);
         // Only the target address changes; type and symbol stay good, so the refusal can come
         // from the address alone.
         r.r_offset = layout.beyond();
         put(f, at, r);
       },
       "damaged: dynamic relocation 0 writes outside its writable segments"},
      {"a relocation into the code",
       [&](auto& f) {
         const size_t at = layout.offset_of(layout.value(f, DT_RELA));
         auto r = get<ElfW(Rela)>(f, at);
         // The init routine lies inside a loaded segment, but one that is not writable, so a check
         // for being within the segments would not be enough.
         r.r_offset = layout.value(f, DT_INIT);
         put(f, at, r);
       },
       "damaged: dynamic relocation 0 writes outside its writable segments"},
      {"a relocation naming a symbol it does not hold",
       [&](auto& f) {
         const size_t at = layout.offset_of(layout.value(f, DT_RELA));
         auto r = get<ElfW(Rela)>(f, at);
         // The symbol index is the upper 32 bits of r_info and the type the lower 32, so this
         // swaps the symbol and keeps the type.
         r.r_info = ELF64_R_INFO(1u << 30, ELF64_R_TYPE(r.r_info));
         put(f, at, r);
       },
       "damaged: dynamic relocation 0 names a symbol its symbol table does not hold"},
      {"more relative relocations counted than there are", [&](auto& f) { layout.set(f, DT_RELACOUNT, 1u << 20); },
       "damaged: it counts more relative relocations than its table holds"},
      {"a relocation counted as relative that is not",
       [&](auto& f) {
         const size_t at = layout.offset_of(layout.value(f, DT_RELA));
         auto r = get<ElfW(Rela)>(f, at);
         // The first DT_RELACOUNT entries must be relative, and that count was checked to be
         // non-zero, so entry 0 is among them.
         r.r_info = ELF64_R_INFO(0, R_X86_64_64);
         put(f, at, r);
       },
       "damaged: dynamic relocation 0 is counted as relative but is not"},
      {"relocation sizes not of this class", [&](auto& f) { layout.set(f, DT_RELAENT, 16); },
       "damaged: its dynamic relocations are not of this class"},
      {"procedure linkage relocations beyond the segments",
       [&](auto& f) { layout.set(f, DT_JMPREL, layout.beyond()); },
       "damaged: its procedure linkage relocation table lies outside"},
      {"the init array beyond the segments", [&](auto& f) { layout.set(f, DT_INIT_ARRAY, layout.beyond()); },
       "damaged: its init array lies outside its segments"},
      {"the init routine outside the code", [&](auto& f) { layout.set(f, DT_INIT, layout.value(f, DT_STRTAB)); },
       "damaged: its init routine lies outside its code"},
      {"the symbol versions beyond the segments", [&](auto& f) { layout.set(f, DT_VERSYM, layout.beyond()); },
       "damaged: its symbol version table lies outside"},
      {"the version needs beyond the segments", [&](auto& f) { layout.set(f, DT_VERNEED, layout.beyond()); },
       "damaged: its version needs lies outside"},
      {"a version need naming a library the module does not need",
       [&](auto& f) {
         // Its first entry's file name one byte on: "ibstdc++.so.6" and the like.
         const size_t at = layout.offset_of(layout.value(f, DT_VERNEED));
         auto n = get<ElfW(Verneed)>(f, at);
         // vn_file is an offset into the string table, so one more still gives a proper string;
         // only a comparison with the needed libraries can refuse it.
         n.vn_file += 1;
         put(f, at, n);
       },
       "damaged: its version needs name a library it does not need"},
      {"the dynamic section without its end",
       [&](auto& f) {
         // Goes on after the first DT_NULL, because linkers may pad the section with several and
         // one left over would still end it.
         for (size_t i = 0; i < layout.dynamic_entries; ++i) {
           const size_t at = layout.dynamic_at + i * sizeof(ElfW(Dyn));
           if (get<ElfW(Dyn)>(f, at).d_tag == DT_NULL) put(f, at, ElfW(Dyn){DT_DEBUG, {0}});
         }
       },
       "damaged: its dynamic section has no end (DT_NULL)"},
      {"a segment with more file bytes than memory",
       [&](auto& f) {
         for (size_t i = 0; i < layout.segments.size(); ++i) {
           auto s = layout.segments[i];
           // Only writable loaded segments are changed. The new file size is 8 bytes above the
           // memory size, where ELF allows at most an equal one.
           if (s.p_type != PT_LOAD || !(s.p_flags & PF_W)) continue;
           s.p_filesz = s.p_memsz + 8;
           put(f, layout.header.e_phoff + i * sizeof(ElfW(Phdr)), s);
         }
       },
       "damaged: a segment holds more file bytes than memory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row, so damage never adds up and the message belongs to this row.
    std::vector<uint8_t> file = original;
    row.damage(file);
    const std::string path = write_copy("damaged", file.data(), file.size());
    host::Host host;
    try {
      host.load(path);
      // Reached only when load() returns normally, so a row that is wrongly accepted cannot pass
      // unnoticed.
      ADD_FAILURE() << "loaded";
    } catch (const host::LoadError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(path + ": not a loadable module (" + row.message, 0), 0u) << message;
    }
  }
  // The undamaged copy passes every check.
  const std::string whole = write_copy("whole", original.data(), original.size());
  host::Host host;
  // Written out the same way as the damaged copies, so it shows that their refusals come from the
  // damage and not from the copying.
  EXPECT_NO_THROW(host.load(whole));
}

}  // namespace
