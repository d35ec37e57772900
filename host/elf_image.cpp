// The ELF image checks: the whole file read once, every table bounded by the
// file and by the segments that map it, every walk bounded by the file's size.
#include "host/elf_image.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

namespace host::elf {

namespace {

// A gauge module is a few hundred kilobytes; this is far beyond any.
constexpr uint64_t kMaxModuleBytes = uint64_t(256) << 20;

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);
using Dyn = ElfW(Dyn);
using Sym = ElfW(Sym);
using Rela = ElfW(Rela);
using Rel = ElfW(Rel);
using Addr = ElfW(Addr);
using Relr = ElfW(Addr);  // a RELR entry is one address-sized word
static_assert(sizeof(Addr) == 8, "the native host is 64-bit: the symbol and relocation macros are ELF64_");

// Carries a refusal up from whatever depth it is found at. The checks simply return when they are
// content; check_image catches this and hands `why` to its caller.
struct Refused {
  std::string why;
};

// `what` has to be a plural phrase, since the sentence goes on with "reach".
[[noreturn]] void cut_short(const std::string& what) {
  throw Refused{"cut short: " + what + " reach past the end of the file"};
}
[[noreturn]] void damaged(const std::string& what) { throw Refused{"damaged: " + what}; }

// a + b <= limit without overflow.
bool fits(uint64_t a, uint64_t b, uint64_t limit) { return a <= limit && b <= limit - a; }

// count * each, or nothing when it overflows.
std::optional<uint64_t> times(uint64_t count, uint64_t each) {
  // Dividing first finds the overflow before it happens: with 24-byte entries a count of 2^61
  // exceeds max / 24 and gives nothing. The test for zero keeps the division defined.
  if (each != 0 && count > std::numeric_limits<uint64_t>::max() / each) return std::nullopt;
  return count * each;
}

// Owns the file's bytes and answers questions about them in two coordinates: file offsets, and the
// virtual addresses the segments map. The address lookups find nothing until check_segments has
// filled `segments`.
class Image {
 public:
  explicit Image(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  uint64_t size() const { return bytes_.size(); }

  template <class T>
  T read(uint64_t offset) const {
    // Copied out rather than read through a cast pointer, because an offset taken from the file
    // need not be aligned for T. T has to be trivially copyable.
    T value{};
    if (!fits(offset, sizeof(T), size())) damaged("a read past the end of the file");  // checked by callers
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }
  bool in_file(uint64_t offset, uint64_t bytes) const { return fits(offset, bytes, size()); }

  // Holds program headers of every type in file order, so the lookups below pick out PT_LOAD
  // themselves.
  std::vector<Phdr> segments;

  // The file offset of [address, address + bytes) when a loaded segment maps
  // it from the file (not from the zero-filled part past the file bytes).
  std::optional<uint64_t> file_offset(uint64_t address, uint64_t bytes) const {
    // The range must fit in one segment. With p_vaddr 0x2000, p_offset 0x1000 and p_filesz 0x300,
    // address 0x2100 for 0x200 bytes gives offset 0x1100; for 0x201 bytes it gives nothing.
    for (const Phdr& s : segments) {
      // Leaving out segments that start above the address keeps the subtraction below from
      // wrapping.
      if (s.p_type != PT_LOAD || address < s.p_vaddr) continue;
      const uint64_t at = address - s.p_vaddr;
      // The first test makes p_filesz - at safe to compute. The sum cannot overflow, since
      // check_segments has already placed p_offset + p_filesz within the file.
      if (at <= s.p_filesz && bytes <= s.p_filesz - at) return s.p_offset + at;
    }
    return std::nullopt;
  }
  // Whether a loaded segment holds [address, address + bytes) in memory;
  // `writable`: one the dynamic loader may write to while it relocates.
  bool in_memory(uint64_t address, uint64_t bytes, bool writable = false, uint32_t flags = 0) const {
    for (const Phdr& s : segments) {
      if (s.p_type != PT_LOAD || address < s.p_vaddr) continue;
      // When the module declares text relocations, the loader makes read-only segments writable
      // while it relocates, so a missing PF_W no longer rules a segment out.
      if (writable && !(s.p_flags & PF_W) && !text_relocations) continue;
      if (flags && (s.p_flags & flags) != flags) continue;
      const uint64_t at = address - s.p_vaddr;
      // Measured against p_memsz, so zero-filled data counts. An empty range exactly at a
      // segment's end passes too, as a zero-sized end marker symbol needs.
      if (at <= s.p_memsz && bytes <= s.p_memsz - at) return true;
    }
    return false;
  }
  // Set by read_dynamic, which therefore has to run before relocations are checked.
  bool text_relocations = false;

 private:
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> read_file(const std::string& path) {
  // Opened at its end so that the position is the file's size; a failed open makes tellg give -1.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const auto end = in.tellg();
  if (!in || end < 0) throw Refused{"cannot read the file"};
  // Tested before the buffer is allocated, so an enormous file costs no memory.
  if (uint64_t(end) > kMaxModuleBytes)
    throw Refused{"larger than " + std::to_string(kMaxModuleBytes >> 20) + " MiB, far beyond a gauge module"};
  std::vector<uint8_t> bytes(static_cast<size_t>(end));
  in.seekg(0);
  // Fails when fewer bytes arrive than the size promised. An empty file passes here and is refused
  // by check_image for want of an ELF header.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
    throw Refused{"cannot read the file"};
  return bytes;
}

// ---- headers, segments, sections -----------------------------------------------

void check_segments(Image& image, const Ehdr& header) {
  // PN_XNUM says the real count is kept elsewhere, and such a file is refused. The entry size must
  // match because the loop below steps by sizeof(Phdr).
  if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
    damaged("its program header table is not one of this class");
  // The count is 16 bits wide, so the product cannot overflow.
  const uint64_t table = uint64_t(header.e_phnum) * sizeof(Phdr);
  if (!image.in_file(header.e_phoff, table)) cut_short("its program headers");
  int dynamic = 0;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    const Phdr s = image.read<Phdr>(header.e_phoff + uint64_t(i) * sizeof(Phdr));
    // Asked of segments of every type, not just loaded ones: read_dynamic later reads the dynamic
    // segment by its p_offset and relies on this bound.
    if (!image.in_file(s.p_offset, s.p_filesz)) cut_short("its segments");
    if (s.p_type == PT_LOAD && s.p_filesz > s.p_memsz) damaged("a segment holds more file bytes than memory");
    // Keeps p_vaddr + p_memsz from wrapping round to low addresses.
    if (s.p_type == PT_LOAD && !fits(s.p_vaddr, s.p_memsz, std::numeric_limits<uint64_t>::max()))
      damaged("a segment reaches past the end of the address space");
    dynamic += s.p_type == PT_DYNAMIC;
    image.segments.push_back(s);
  }
  // check_dynamic looks for one dynamic segment and would otherwise have to choose between
  // several.
  if (dynamic > 1) damaged("it has more than one dynamic segment");
}

// The name of section `index` for messages, or its number.
std::string section_name(const Image& image, const Ehdr& header, const Shdr& names, uint32_t name) {
  // `name` is an offset into the names section, not a section index. An offset outside that
  // section gives an empty name, and the message then has just the number.
  if (header.e_shstrndx == SHN_UNDEF || name >= names.sh_size) return "";
  std::string text;
  // The caller has already checked that the names section is in the file. The limit of 64
  // characters keeps a name without a terminator from flooding the message.
  for (uint64_t at = names.sh_offset + name; at < names.sh_offset + names.sh_size && text.size() < 64; ++at) {
    char c = image.read<char>(at);
    if (!c) return text;
    text += c;
  }
  return text;
}

// The dynamic symbol count the section headers give, when they give one.
std::optional<uint64_t> check_sections(const Image& image, const Ehdr& header) {
  if (header.e_shoff == 0 && header.e_shnum == 0) return std::nullopt;  // no section headers at all
  if (header.e_shentsize != sizeof(Shdr)) damaged("its section header table is not one of this class");
  const uint64_t count = header.e_shnum ? header.e_shnum : 1;  // 0: the count is in the first entry
  if (!image.in_file(header.e_shoff, count * sizeof(Shdr))) cut_short("its section headers");
  if (header.e_shstrndx != SHN_UNDEF && header.e_shstrndx >= count)
    damaged("its section names are in a section it does not have");
  const Shdr names = header.e_shstrndx != SHN_UNDEF
                         ? image.read<Shdr>(header.e_shoff + uint64_t(header.e_shstrndx) * sizeof(Shdr))
                         : Shdr{};
  // A SHT_NOBITS section has a size but no bytes in the file, so it cannot hold names.
  if (header.e_shstrndx != SHN_UNDEF && (names.sh_type == SHT_NOBITS || !image.in_file(names.sh_offset, names.sh_size)))
    cut_short("its section names");
  std::optional<uint64_t> symbols;
  for (uint64_t i = 0; i < count; ++i) {
    const Shdr s = image.read<Shdr>(header.e_shoff + i * sizeof(Shdr));
    // Zero-filled sections such as .bss state a size that takes no room in the file; testing it
    // would refuse sound modules.
    if (s.sh_type == SHT_NULL || s.sh_type == SHT_NOBITS) continue;
    if (!image.in_file(s.sh_offset, s.sh_size)) {
      std::string name = section_name(image, header, names, s.sh_name);
      cut_short("section " + std::to_string(i) + (name.empty() ? "" : " (" + name + ")") + " and the ones after it");
    }
    // 240 bytes of 24-byte entries give 10 symbols. With another entry size the count stays
    // unknown, and the hash tables have to supply it.
    if (s.sh_type == SHT_DYNSYM && s.sh_entsize == sizeof(Sym)) symbols = s.sh_size / sizeof(Sym);
  }
  return symbols;
}

// ---- the dynamic section ----------------------------------------------------------

struct Dynamic {
  // Virtual addresses as linked, to be turned into file offsets by table(). Being optional, they
  // tell a missing tag from an address of zero.
  std::optional<Addr> strtab, symtab, hash, gnu_hash, rela, rel, jmprel, relr, versym, verneed, verdef;
  std::optional<Addr> init, fini, init_array, fini_array, preinit_array;
  uint64_t relacount = 0, relcount = 0;  // how many relocations first in the table are relative
  // The entry sizes start at the size of this class's records, so a module that leaves such a tag
  // out still passes the entry size checks. Table sizes start at zero.
  uint64_t strsz = 0, syment = sizeof(Sym), relasz = 0, relaent = sizeof(Rela), relsz = 0, relent = sizeof(Rel),
           pltrelsz = 0, pltrel = DT_RELA, relrsz = 0, relrent = sizeof(Relr), verneednum = 0, verdefnum = 0,
           init_arraysz = 0, fini_arraysz = 0, preinit_arraysz = 0;
  std::vector<uint64_t> names;   // string offsets: needed libraries, soname, search paths
  std::vector<uint64_t> needed;  // string offsets: needed libraries alone
};

Dynamic read_dynamic(Image& image, const Phdr& segment) {
  if (!image.file_offset(segment.p_vaddr, segment.p_filesz))
    damaged("its dynamic section lies outside the file bytes of its segments");
  Dynamic d;
  bool ended = false;
  // Stops before a partial entry: in 40 bytes the entries at 0 and 16 are read, and the 8 bytes
  // left over are not.
  for (uint64_t at = 0; at + sizeof(Dyn) <= segment.p_filesz; at += sizeof(Dyn)) {
    const Dyn e = image.read<Dyn>(segment.p_offset + at);
    // d_val and d_ptr share one union and one width, so this value serves for sizes and addresses
    // alike.
    const uint64_t v = e.d_un.d_val;
    switch (e.d_tag) {
      // This break leaves just the switch; `ended` is what stops the loop, after the switch.
      case DT_NULL: ended = true; break;
      // Kept in both lists: `names` for the string table check, `needed` for matching the
      // libraries that the version needs name.
      case DT_NEEDED: d.names.push_back(v), d.needed.push_back(v); break;
      case DT_SONAME: case DT_RPATH: case DT_RUNPATH: d.names.push_back(v); break;
      case DT_STRTAB: d.strtab = v; break;
      case DT_STRSZ: d.strsz = v; break;
      case DT_SYMTAB: d.symtab = v; break;
      case DT_SYMENT: d.syment = v; break;
      case DT_HASH: d.hash = v; break;
      case DT_GNU_HASH: d.gnu_hash = v; break;
      case DT_RELA: d.rela = v; break;
      case DT_RELASZ: d.relasz = v; break;
      case DT_RELAENT: d.relaent = v; break;
      case DT_REL: d.rel = v; break;
      case DT_RELSZ: d.relsz = v; break;
      case DT_RELENT: d.relent = v; break;
      case DT_JMPREL: d.jmprel = v; break;
      case DT_PLTRELSZ: d.pltrelsz = v; break;
      case DT_PLTREL: d.pltrel = v; break;
      case DT_RELACOUNT: d.relacount = v; break;
      case DT_RELCOUNT: d.relcount = v; break;
      case DT_RELR: d.relr = v; break;
      case DT_RELRSZ: d.relrsz = v; break;
      case DT_RELRENT: d.relrent = v; break;
      case DT_INIT: d.init = v; break;
      case DT_FINI: d.fini = v; break;
      case DT_INIT_ARRAY: d.init_array = v; break;
      case DT_INIT_ARRAYSZ: d.init_arraysz = v; break;
      case DT_FINI_ARRAY: d.fini_array = v; break;
      case DT_FINI_ARRAYSZ: d.fini_arraysz = v; break;
      case DT_PREINIT_ARRAY: d.preinit_array = v; break;
      case DT_PREINIT_ARRAYSZ: d.preinit_arraysz = v; break;
      case DT_VERSYM: d.versym = v; break;
      case DT_VERNEED: d.verneed = v; break;
      case DT_VERNEEDNUM: d.verneednum = v; break;
      case DT_VERDEF: d.verdef = v; break;
      case DT_VERDEFNUM: d.verdefnum = v; break;
      default: break;
    }
    // A module can announce text relocations by a tag of its own or by a bit in DT_FLAGS. Either
    // one widens what in_memory accepts as writable.
    if (e.d_tag == DT_TEXTREL || (e.d_tag == DT_FLAGS && (v & DF_TEXTREL))) image.text_relocations = true;
    if (ended) break;
  }
  // The dynamic loader walks to DT_NULL without being given a length, so without one it would read
  // on past the section.
  if (!ended) damaged("its dynamic section has no end (DT_NULL)");
  return d;
}

// The file offset of a table the dynamic section names, which must lie in the
// file bytes of a loaded segment.
uint64_t table(const Image& image, Addr address, std::optional<uint64_t> bytes, const std::string& what) {
  // `bytes` is empty when times() overflowed while working out the table's size.
  if (!bytes) damaged("its " + what + " is larger than memory");
  auto offset = image.file_offset(address, *bytes);
  if (!offset) damaged("its " + what + " lies outside the file bytes of its segments");
  return *offset;
}

// A name in the dynamic string table: its offset inside the table and its end
// (a NUL) too.
void check_name(const Image& image, uint64_t strings, uint64_t size, uint64_t name, const std::string& what) {
  // An offset equal to the size is already outside, so an empty string table refuses even offset
  // 0.
  if (name >= size) damaged("a name of its " + what + " lies past its string table");
  for (uint64_t at = strings + name; at < strings + size; ++at)
    if (image.read<char>(at) == '\0') return;
  damaged("a name of its " + what + " runs past its string table");
}

// The number of dynamic symbols, from the hash tables (checked on the way).
std::optional<uint64_t> check_hash_tables(const Image& image, const Dynamic& d, std::optional<uint64_t> from_sections) {
  // The section headers' count is the starting point. DT_HASH replaces it, and the GNU table is
  // then held against whichever count stands.
  std::optional<uint64_t> symbols = from_sections;
  if (d.hash) {
    // The 8-byte header is located first because the counts in it decide how large the whole table
    // is.
    const uint64_t at = table(image, *d.hash, 8, "hash table");
    const uint32_t buckets = image.read<uint32_t>(at), chains = image.read<uint32_t>(at + 4);
    if (buckets == 0) damaged("its hash table has no buckets");
    // Summed in 64 bits so that two large 32-bit counts cannot wrap. With 3 buckets and 10 chains
    // it is 15 words, or 60 bytes.
    const uint64_t words = 2 + uint64_t(buckets) + chains;
    const uint64_t start = table(image, *d.hash, times(words, 4), "hash table");
    // Buckets and chains lie one after the other and both hold symbol indices, so one loop from
    // word 2 covers them. Index 0, which ends a chain, passes whenever there is a chain entry.
    for (uint64_t i = 2; i < words; ++i)
      if (image.read<uint32_t>(start + 4 * i) >= chains) damaged("its hash table names a symbol it does not hold");
    // This table has one chain entry for each symbol, so the chain count is the symbol count.
    symbols = chains;
  }
  if (d.gnu_hash) {
    const uint64_t at = table(image, *d.gnu_hash, 16, "GNU hash table");
    const uint32_t buckets = image.read<uint32_t>(at), first = image.read<uint32_t>(at + 4);
    const uint32_t bloom = image.read<uint32_t>(at + 8), shift = image.read<uint32_t>(at + 12);
    // A lookup takes the hash modulo the bucket count, so zero would divide by zero.
    if (buckets == 0) damaged("its GNU hash table has no buckets");
    // Lookups mask with the filter size minus one, which works for powers of two. Clearing the
    // lowest set bit must leave nothing: 8 & 7 is 0, but 6 & 5 is 4.
    if (bloom == 0 || (bloom & (bloom - 1)) != 0) damaged("its GNU hash table's filter is not a power of two words");
    if (shift >= 8 * sizeof(Addr)) damaged("its GNU hash table's filter shift is too large");
    // Header, filter words and buckets together, without the chains, whose length is not stored.
    // With 2 filter words and 3 buckets this is 16 + 16 + 12 = 44 bytes.
    const uint64_t head = 16 + uint64_t(bloom) * sizeof(Addr) + uint64_t(buckets) * 4;
    const uint64_t start = table(image, *d.gnu_hash, head, "GNU hash table");
    const uint64_t bucket_at = start + 16 + uint64_t(bloom) * sizeof(Addr);
    uint64_t last = 0;
    for (uint64_t i = 0; i < buckets; ++i) {
      const uint32_t b = image.read<uint32_t>(bucket_at + 4 * i);
      // Zero marks an empty bucket. The chain array starts at symbol `first`, so a lower index
      // would point in front of it.
      if (b != 0 && b < first) damaged("its GNU hash table names a symbol below its first hashed one");
      last = std::max<uint64_t>(last, b);
    }
    // Symbols below `first` are not hashed but still take places in the symbol table. This stands
    // as the count when no bucket leads to a chain.
    uint64_t count = first;
    if (last >= first) {
      // The chain of the last bucket ends with a word whose low bit is set.
      for (uint64_t i = last;; ++i) {
        // With `first` 5 and `last` 9 the walk starts at chain word 4, 16 bytes past the buckets.
        // If word 4 is even and word 5 odd, symbol 10 ends the chain and the count is 11.
        auto chain = image.file_offset(*d.gnu_hash + head + (i - first) * 4, 4);
        if (!chain || i - first > image.size()) damaged("its GNU hash table's last chain has no end");
        if (image.read<uint32_t>(*chain) & 1) {
          count = i + 1;
          break;
        }
      }
    }
    if (symbols && *symbols < count) damaged("its GNU hash table names more symbols than its symbol table holds");
    symbols = symbols ? std::max(*symbols, count) : count;
  }
  return symbols;
}

void check_symbols(const Image& image, const Dynamic& d, uint64_t strings, uint64_t symbols) {
  // The loop strides by sizeof(Sym), so another entry size would misread the table.
  if (d.syment != sizeof(Sym)) damaged("its symbol table's entries are not of this class");
  const uint64_t at = table(image, *d.symtab, times(symbols, sizeof(Sym)), "symbol table");
  for (uint64_t i = 0; i < symbols; ++i) {
    const Sym s = image.read<Sym>(at + i * sizeof(Sym));
    // Name offset 0 means the symbol has no name.
    if (s.st_name) check_name(image, strings, d.strsz, s.st_name, "symbols");
    // Reserved section indices, such as the one for absolute symbols, do not tie the value to a
    // section, so it is not tested as an address.
    const bool defined = s.st_shndx != SHN_UNDEF && s.st_shndx < SHN_LORESERVE;
    // A thread-local symbol's value is an offset in the thread's block, not an address. The rest
    // are looked for in memory, since a variable may lie in zero-filled space.
    if (defined && ELF64_ST_TYPE(s.st_info) != STT_TLS && !image.in_memory(s.st_value, s.st_size))
      damaged("symbol " + std::to_string(i) + " lies outside its segments");
  }
}

// One relocation's place and symbol.
void check_relocation(const Image& image, uint64_t offset, uint64_t symbol, std::optional<uint64_t> symbols,
                      const std::string& which, uint64_t index) {
  // Eight bytes are required at the place whatever the relocation's type.
  if (!image.in_memory(offset, sizeof(Addr), true))
    damaged(which + " relocation " + std::to_string(index) + " writes outside its writable segments");
  // Symbol 0 means that no symbol is used, which is fine even without a symbol table.
  if (symbol != 0 && (!symbols || symbol >= *symbols))
    damaged(which + " relocation " + std::to_string(index) + " names a symbol its symbol table does not hold");
}

#if defined(__x86_64__)
constexpr uint64_t kRelativeType = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
constexpr uint64_t kRelativeType = R_AARCH64_RELATIVE;
#endif

// `relative`: how many relocations at the table's start the dynamic section
// says are relative; the dynamic loader takes them as such without looking.
template <class R>
void check_relocations(const Image& image, Addr address, uint64_t bytes, uint64_t entry, std::optional<uint64_t> symbols,
                       const std::string& which, uint64_t relative = 0) {
  // `bytes` must be a whole number of entries, because the loop divides by the entry size and
  // would pass over a remainder.
  if (entry != sizeof(R) || bytes % sizeof(R) != 0) damaged("its " + which + " relocations are not of this class");
  const uint64_t at = table(image, address, bytes, which + " relocation table");
  // 72 bytes of 24-byte entries hold 3 relocations, so a relative count of 4 is refused.
  if (relative > bytes / sizeof(R)) damaged("it counts more relative relocations than its table holds");
  for (uint64_t i = 0; i < bytes / sizeof(R); ++i) {
    const R r = image.read<R>(at + i * sizeof(R));
    check_relocation(image, r.r_offset, ELF64_R_SYM(r.r_info), symbols, which, i);
#if defined(__x86_64__) || defined(__aarch64__)
    // With the default `relative` of 0, as for the procedure linkage table, no type is compared.
    if (i < relative && ELF64_R_TYPE(r.r_info) != kRelativeType)
      damaged(which + " relocation " + std::to_string(i) + " is counted as relative but is not");
#endif
  }
}

// Relative relocations in the packed form: an address, then bitmaps of the
// words after it that move too.
void check_relr(const Image& image, const Dynamic& d) {
  if (d.relrent != sizeof(Relr) || d.relrsz % sizeof(Relr) != 0) damaged("its packed relocations are not of this class");
  const uint64_t at = table(image, *d.relr, d.relrsz, "packed relocation table");
  // Address of the word that bit 1 of the next bitmap stands for.
  uint64_t next = 0;
  // 63: the lowest bit marks the entry as a bitmap, and the others stand for one word each.
  constexpr unsigned kBits = 8 * sizeof(Relr) - 1;
  for (uint64_t i = 0; i < d.relrsz / sizeof(Relr); ++i) {
    const Relr entry = image.read<Relr>(at + i * sizeof(Relr));
    // An even entry is itself the address of a word to relocate, and the words after it are left
    // to the bitmaps that follow.
    if ((entry & 1) == 0) {
      check_relocation(image, entry, 0, 0, "packed", i);
      next = entry + sizeof(Relr);
      continue;
    }
    // After address 0x3000, `next` is 0x3008. The bitmap 0xB has bits 1 and 3 set besides its
    // mark, so the words at 0x3008 and 0x3018 are checked.
    for (unsigned bit = 1; bit <= kBits; ++bit)
      if (entry >> bit & 1) check_relocation(image, next + (bit - 1) * sizeof(Relr), 0, 0, "packed", i);
    // Moves on by all 63 words whether or not their bits were set, so that bitmaps can follow one
    // another: 0x3008 becomes 0x3200.
    next += kBits * sizeof(Relr);
  }
}

void check_arrays(const Image& image, const Dynamic& d) {
  const struct {
    std::optional<Addr> address;
    uint64_t bytes;
    const char* what;
  } arrays[] = {{d.init_array, d.init_arraysz, "init array"},
                {d.fini_array, d.fini_arraysz, "fini array"},
                {d.preinit_array, d.preinit_arraysz, "preinit array"}};
  for (const auto& a : arrays)
    if (a.address && (a.bytes % sizeof(Addr) != 0 || !image.in_memory(*a.address, a.bytes)))
      damaged(std::string("its ") + a.what + " lies outside its segments");
  // One byte is enough to place the entry point, and the segment holding it must be executable.
  for (const auto& [address, what] : {std::pair{d.init, "init routine"}, std::pair{d.fini, "fini routine"}})
    if (address && !image.in_memory(*address, 1, false, PF_X))
      damaged(std::string("its ") + what + " lies outside its code");
}

// The version tables: chains of records, each bounded by the file.
void check_versions(const Image& image, const Dynamic& d, uint64_t strings, std::optional<uint64_t> symbols) {
  if (d.versym) {
    if (!symbols) damaged("it has symbol versions without a symbol count");
    // One 16-bit version index for each symbol; the call is made for its check, and the offset is
    // not used.
    table(image, *d.versym, times(*symbols, 2), "symbol version table");
  }
  if (d.verneed) {
    Addr address = *d.verneed;
    for (uint64_t i = 0; i < d.verneednum; ++i) {
      // Each record is located afresh through table(), so a link that leads outside the segments
      // is refused before anything is read from there.
      const ElfW(Verneed) n = image.read<ElfW(Verneed)>(table(image, address, sizeof(ElfW(Verneed)), "version needs"));
      check_name(image, strings, d.strsz, n.vn_file, "version needs");
      // The dynamic loader finds the library each entry names among those
      // loaded for the module, and aborts the process when it is not there.
      const auto same_name = [&](uint64_t other) {
        // Compares text, not offsets, because one name may be stored twice. "libm.so" and
        // "libm.so.6" part at index 7, where a NUL meets a dot.
        for (uint64_t k = 0;; ++k) {
          if (n.vn_file + k >= d.strsz || other + k >= d.strsz) return false;
          const char a = image.read<char>(strings + n.vn_file + k), b = image.read<char>(strings + other + k);
          if (a != b) return false;
          if (a == '\0') return true;
        }
      };
      if (std::none_of(d.needed.begin(), d.needed.end(), same_name))
        damaged("its version needs name a library it does not need");
      // vn_aux counts from the start of this record, while vna_next below counts from the current
      // auxiliary entry.
      Addr aux = address + n.vn_aux;
      for (unsigned j = 0; j < n.vn_cnt; ++j) {
        const ElfW(Vernaux) a = image.read<ElfW(Vernaux)>(table(image, aux, sizeof(ElfW(Vernaux)), "version needs"));
        check_name(image, strings, d.strsz, a.vna_name, "version needs");
        if (a.vna_next == 0) break;
        aux += a.vna_next;
      }
      // A zero link ends the chain even when verneednum promised more records; without this the
      // same record would be checked again.
      if (n.vn_next == 0) break;
      address += n.vn_next;
    }
  }
  if (d.verdef) {
    Addr address = *d.verdef;
    for (uint64_t i = 0; i < d.verdefnum; ++i) {
      const ElfW(Verdef) v = image.read<ElfW(Verdef)>(table(image, address, sizeof(ElfW(Verdef)), "version definitions"));
      // Definitions are linked as the needs are: vd_aux from this record, vda_next from the
      // current auxiliary entry.
      Addr aux = address + v.vd_aux;
      for (unsigned j = 0; j < v.vd_cnt; ++j) {
        const ElfW(Verdaux) a =
            image.read<ElfW(Verdaux)>(table(image, aux, sizeof(ElfW(Verdaux)), "version definitions"));
        check_name(image, strings, d.strsz, a.vda_name, "version definitions");
        if (a.vda_next == 0) break;
        aux += a.vda_next;
      }
      if (v.vd_next == 0) break;
      address += v.vd_next;
    }
  }
}

void check_dynamic(Image& image, std::optional<uint64_t> symbols_from_sections) {
  const Phdr* segment = nullptr;
  for (const Phdr& s : image.segments)
    if (s.p_type == PT_DYNAMIC) segment = &s;
  if (!segment) return;  // nothing for the dynamic loader to read; it refuses such a file itself
  // Comes first because it also sets image.text_relocations, which the relocation checks below
  // depend on.
  const Dynamic d = read_dynamic(image, *segment);
  if (!d.strtab) damaged("its dynamic section names no string table");
  // Bounding the whole string table here is what lets check_name read inside it without further
  // checks.
  const uint64_t strings = table(image, *d.strtab, d.strsz, "string table");
  for (uint64_t name : d.names) check_name(image, strings, d.strsz, name, "dynamic section");

  // The symbol count has to be settled before symbols, relocations and versions, which are all
  // measured against it.
  std::optional<uint64_t> symbols = check_hash_tables(image, d, symbols_from_sections);
  if (d.symtab) {
    if (!symbols) damaged("it has a symbol table of no known size (no hash table)");
    check_symbols(image, d, strings, *symbols);
  } else {
    // With no symbol table a count from elsewhere means nothing. Zero makes a relocation that
    // names a symbol fail.
    symbols = 0;
  }
  if (d.rela) check_relocations<Rela>(image, *d.rela, d.relasz, d.relaent, symbols, "dynamic", d.relacount);
  if (d.rel) check_relocations<Rel>(image, *d.rel, d.relsz, d.relent, symbols, "dynamic", d.relcount);
  if (d.jmprel) {
    // This table may hold either record form, and DT_PLTREL says which. No tag gives its entry
    // size, so the record's own size is passed.
    if (d.pltrel == DT_RELA)
      check_relocations<Rela>(image, *d.jmprel, d.pltrelsz, sizeof(Rela), symbols, "procedure linkage");
    else if (d.pltrel == DT_REL)
      check_relocations<Rel>(image, *d.jmprel, d.pltrelsz, sizeof(Rel), symbols, "procedure linkage");
    else
      damaged("its procedure linkage relocations are of no known kind");
  }
  if (d.relr) check_relr(image, d);
  check_arrays(image, d);
  check_versions(image, d, strings, symbols);
}

}  // namespace

// Runs the checks in the order they depend on each other: segments give the address mapping,
// sections may give a symbol count, and the dynamic section needs both. The first refusal ends the
// work.
std::string check_image(const std::string& path) {
  try {
    Image image(read_file(path));
    // Tested ahead of the read so that a short file is reported as cut short rather than damaged.
    if (!image.in_file(0, sizeof(Ehdr))) cut_short("its ELF header");
    const Ehdr header = image.read<Ehdr>(0);
    check_segments(image, header);
    std::optional<uint64_t> symbols = check_sections(image, header);
    check_dynamic(image, symbols);
    return "";
  } catch (const Refused& refused) {
    return refused.why;
  }
}

}  // namespace host::elf
