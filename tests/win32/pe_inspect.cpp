// Checks a 32-bit Windows gauge module: a PE32 i386 DLL exporting exactly
// Linkage and ImportTable, whose RT_BITMAP resources are 8-bit and byte for byte
// the bitmaps the native build painted (DIR/<id>.bmp without its file header).
//
//   pe_inspect MODULE.gau RESOURCE_DIR      prints what it found; exit 1 on a mismatch
//   pe_inspect --cuts MODULE.gau            prints the lengths at which a copy cut short
//                                           does the most harm, one per line
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, not an error; the callers notice it by the
// missing bytes.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Pe {
  std::vector<uint8_t> bytes;
  struct Section { uint32_t va, vsize, raw, rawsize; };
  std::vector<Section> sections;

  // off is compared first, so the subtraction cannot wrap, and off + n, which could, is never
  // formed.
  bool in(size_t off, size_t n) const { return off <= bytes.size() && n <= bytes.size() - off; }
  // Copied with memcpy because a file offset need not be aligned. The throw ends the checks
  // through the catch blocks in main.
  uint32_t u32(size_t off) const {
    if (!in(off, 4)) throw std::runtime_error("read past the end of the file");
    uint32_t v;
    std::memcpy(&v, &bytes[off], 4);
    return v;
  }
  uint16_t u16(size_t off) const {
    if (!in(off, 2)) throw std::runtime_error("read past the end of the file");
    uint16_t v;
    std::memcpy(&v, &bytes[off], 2);
    return v;
  }
  // Turns an address in the loaded image into a file offset. With va 0x1000 and raw 0x400, address
  // 0x1010 gives 0x410. The offset may still lie past the end of the file, so what reads there
  // checks it again.
  size_t at(uint32_t rva) const {
    for (auto& s : sections)
      if (rva >= s.va && rva < s.va + std::max(s.vsize, s.rawsize)) return s.raw + (rva - s.va);
    throw std::runtime_error("address outside every section");
  }
  // Stops at the NUL, at the end of the file or after 256 characters, whichever comes first, so a
  // damaged name cannot run on.
  std::string text(uint32_t rva) const {
    size_t off = at(rva);
    std::string s;
    while (in(off, 1) && bytes[off] && s.size() < 256) s += char(bytes[off++]);
    return s;
  }
};

// Section headers as the file gives them (after the DOS and PE headers).
std::vector<Pe::Section> read_sections(const Pe& pe, size_t& headers_end) {
  const uint32_t pe_off = pe.u32(0x3C);
  // The optional header follows the 4-byte signature and the 20-byte file header, and its own size
  // leads to the section table: pe_off 0x80 with size 0xE0 gives opt 0x98 and table 0x178.
  const size_t opt = pe_off + 24, table = opt + pe.u16(pe_off + 20);
  const uint16_t n = pe.u16(pe_off + 6);
  headers_end = table + size_t(n) * 40;
  std::vector<Pe::Section> sections;
  for (int i = 0; i < n; ++i) {
    const size_t s = table + size_t(i) * 40;
    // The file stores the virtual size before the address and the raw size before the raw offset;
    // Section has each pair the other way round, hence the crossed offsets.
    sections.push_back({pe.u32(s + 12), pe.u32(s + 8), pe.u32(s + 20), pe.u32(s + 16)});
  }
  return sections;
}

// Cuts within and just around the headers and at both ends of every section's
// data in the file, and evenly spaced ones; each shorter than the file.
int print_cuts(const std::string& path) {
  Pe pe{read_file(path), {}};
  const size_t size = pe.bytes.size();
  // The set sorts the lengths and merges equal ones. 0x3C ends just before the field that holds
  // the PE offset, 0x40 just after it.
  std::set<size_t> cuts{1, 0x3C, 0x40};
  size_t headers_end = 0;
  for (const Pe::Section& s : read_sections(pe, headers_end)) {
    // A section without data in the file has no ends to cut at.
    if (!s.rawsize) continue;
    // The virtual size leaves out the padding after the data; a zero one falls back to the raw
    // size. Raw 0x400, virtual size 0x123 and raw size 0x200 give used 0x523, so the cuts are
    // 0x401 and 0x522.
    const size_t used = s.raw + std::min(s.vsize ? s.vsize : s.rawsize, s.rawsize);
    for (size_t at : {size_t(s.raw) + 1, used - 1}) cuts.insert(at);
  }
  // One byte short of the last section header, and just after the PE signature.
  for (size_t at : {headers_end - 1, size_t(pe.u32(0x3C)) + 4}) cuts.insert(at);
  for (size_t i = 1; i < 8; ++i) cuts.insert(size * i / 8);
  // A file under 8 bytes makes some of the eighths 0, and header offsets can exceed a short file;
  // both are dropped here.
  for (size_t c : cuts)
    if (c > 0 && c < size) std::cout << c << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before the argument count, since both forms have argc 3.
  if (argc == 3 && std::string(argv[1]) == "--cuts") {
    try {
      return print_cuts(argv[2]);
    } catch (const std::exception& e) {
      std::cerr << argv[2] << ": " << e.what() << "\n";
      return 1;
    }
  }
  if (argc != 3) {
    std::cerr << "usage: pe_inspect MODULE.gau RESOURCE_DIR\n";
    return 2;
  }
  std::string path = argv[1], resources = argv[2];
  int problems = 0;
  // Counts and carries on, so one run reports several mismatches; only an exception stops the
  // checks.
  auto problem = [&](const std::string& what) {
    std::cerr << path << ": " << what << "\n";
    ++problems;
  };
  try {
    Pe pe{read_file(path), {}};
    if (!pe.in(0, 64) || pe.bytes[0] != 'M' || pe.bytes[1] != 'Z') throw std::runtime_error("not an MZ file");
    uint32_t pe_off = pe.u32(0x3C);
    // The bytes P, E, 0, 0 read as a little-endian number.
    if (pe.u32(pe_off) != 0x4550) throw std::runtime_error("no PE signature");
    uint16_t machine = pe.u16(pe_off + 4), nsections = pe.u16(pe_off + 6);
    uint16_t opt_size = pe.u16(pe_off + 20), characteristics = pe.u16(pe_off + 22);
    size_t opt = pe_off + 24;
    uint16_t magic = pe.u16(opt);
    std::cout << "format " << (magic == 0x10B ? "PE32" : "not-PE32") << " machine 0x" << std::hex
              << machine << std::dec << ((characteristics & 0x2000) ? " dll" : " exe") << "\n";
    if (magic != 0x10B) problem("not PE32");
    if (machine != 0x14C) problem("not an i386 image");
    if (!(characteristics & 0x2000)) problem("not a DLL");
    size_t sec = opt + opt_size;
    for (int i = 0; i < nsections; ++i) {
      size_t s = sec + size_t(i) * 40;
      // Filled before the first call of at(), which searches these sections.
      pe.sections.push_back({pe.u32(s + 12), pe.u32(s + 8), pe.u32(s + 20), pe.u32(s + 16)});
    }
    // In a PE32 optional header the data directories start at 96, 8 bytes each: exports are entry
    // 0, resources entry 2 at dirs + 16.
    size_t dirs = opt + 96;
    // Exports.
    std::set<std::string> exports;
    if (uint32_t rva = pe.u32(dirs)) {
      size_t e = pe.at(rva);
      // The name table holds addresses, not text, so each name takes two translations: at() for
      // the table, then text() for the entry.
      uint32_t count = pe.u32(e + 24), names = pe.u32(e + 32);
      for (uint32_t i = 0; i < count && i < 1024; ++i) exports.insert(pe.text(pe.u32(pe.at(names) + 4 * i)));
    }
    for (auto& name : exports) std::cout << "export " << name << "\n";
    if (exports != std::set<std::string>{"Linkage", "ImportTable"})
      problem("exports are not exactly Linkage and ImportTable");
    // RT_BITMAP resources: type 2, then id, then language.
    std::map<uint32_t, std::vector<uint8_t>> bitmaps;
    if (uint32_t rva = pe.u32(dirs + 16)) {
      size_t root = pe.at(rva);
      // A directory counts its named and its numbered entries separately, at 12 and 14; the 8-byte
      // entries follow at 16, each an id and an offset.
      auto entries = [&](size_t dir, auto&& visit) {
        uint16_t n = pe.u16(dir + 12) + pe.u16(dir + 14);
        for (uint16_t i = 0; i < n && i < 4096; ++i) visit(pe.u32(dir + 16 + 8 * i), pe.u32(dir + 20 + 8 * i));
      };
      entries(root, [&](uint32_t type, uint32_t off) {
        // The high bit marks an offset to a further directory; the other 31 bits count from the
        // resource root, not from this directory.
        if (type != 2 || !(off & 0x80000000)) return;
        entries(root + (off & 0x7FFFFFFF), [&](uint32_t id, uint32_t off2) {
          if (!(off2 & 0x80000000)) return;
          entries(root + (off2 & 0x7FFFFFFF), [&](uint32_t, uint32_t leaf) {
            size_t d = root + leaf;
            // The leaf itself is found from the root, but the data address in it is an image
            // address and has to go through at().
            size_t data = pe.at(pe.u32(d));
            uint32_t size = pe.u32(d + 4);
            // Must come before the iterators below are formed from data and size.
            if (!pe.in(data, size)) throw std::runtime_error("bitmap resource past the end");
            bitmaps[id] = std::vector<uint8_t>(pe.bytes.begin() + data, pe.bytes.begin() + data + size);
          });
        });
      });
    }
    std::set<uint32_t> expected;
    // The file's stem is its resource id; a .bmp whose stem is not a number makes stoul throw,
    // which is reported as a problem.
    for (auto& f : std::filesystem::directory_iterator(resources))
      if (f.path().extension() == ".bmp") expected.insert(uint32_t(std::stoul(f.path().stem().string())));
    for (auto& [id, dib] : bitmaps) {
      int32_t w = 0, h = 0;
      uint16_t bpp = 0;
      // A resource too short for the 40-byte bitmap header keeps zeros, and so fails the 8-bit
      // check.
      if (dib.size() >= 40) {
        std::memcpy(&w, &dib[4], 4);
        std::memcpy(&h, &dib[8], 4);
        std::memcpy(&bpp, &dib[14], 2);
      }
      std::cout << "bitmap " << id << " (0x" << std::hex << id << std::dec << ") " << w << "x"
                << (h < 0 ? -h : h) << " " << bpp << " bits\n";
      if (bpp != 8) problem("bitmap " + std::to_string(id) + " is not 8 bits per pixel");
      std::vector<uint8_t> painted = read_file(resources + "/" + std::to_string(id) + ".bmp");
      // The resource has no 14-byte file header, so the comparison starts after it. A painted file
      // that is missing reads as empty and is reported here too.
      if (painted.size() < 14 || !std::equal(painted.begin() + 14, painted.end(), dib.begin(), dib.end()))
        problem("bitmap " + std::to_string(id) + " differs from the painted " + std::to_string(id) + ".bmp");
      // What is left in expected after the loop was painted but is not in the module.
      expected.erase(id);
    }
    for (uint32_t id : expected) problem("painted bitmap " + std::to_string(id) + " is not a resource");
  } catch (const std::exception& e) {
    problem(e.what());
  }
  return problems ? 1 : 0;
}
