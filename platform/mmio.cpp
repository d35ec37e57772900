// Multimedia file I/O over real files: buffered reading and RIFF chunk descent
// and ascent. Backslashes in a file name are folder separators, and a name is
// found without regard to case, as on Windows (common/without_regard_to_case.h).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/without_regard_to_case.h"
#include "platform/detail.h"

namespace {

constexpr MMRESULT kErrorCannotRead = 259;     // MMIOERR_CANNOTREAD
constexpr MMRESULT kErrorCannotSeek = 261;     // MMIOERR_CANNOTSEEK
constexpr MMRESULT kErrorChunkNotFound = 265;  // MMIOERR_CHUNKNOTFOUND
constexpr MMRESULT kErrorInvalidParam = 11;    // MMSYSERR_INVALPARAM
constexpr MMRESULT kErrorInvalidHandle = 5;    // MMSYSERR_INVALHANDLE
constexpr DWORD kAccessBits = 0x3;             // MMIO_READ, MMIO_WRITE, MMIO_READWRITE
constexpr UINT kFindList = 0x40;               // MMIO_FINDLIST
constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');

std::set<HMMIO__*>& open_files() {
  static std::set<HMMIO__*> files;
  return files;
}

std::string fourcc_text(FOURCC code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
  return text;
}

DWORD read_dword(const uint8_t* bytes) {
  return DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
}

// The file a name means on Windows, whose file names match without regard to
// case; a name that matches nothing as it came, for the message that names it.
std::string without_regard_to_case(const std::string& name) {
  const std::filesystem::path path(name);
  if (path.is_relative()) return common::without_regard_to_case({}, path).string();
  return (path.root_path() / common::without_regard_to_case(path.root_path(), path.relative_path())).string();
}

}  // namespace

struct HMMIO__ {
  std::FILE* file;
  std::string path;  // for what is reported when the file holds no sound
  long size;         // bytes in the file, when it was opened
};

size_t platform::detail::held_files() { return open_files().size(); }

namespace {

bool valid(HMMIO file) { return file && open_files().count(file); }

// Reads the 8-byte chunk header at the file position; false at the end of the file.
bool read_header(HMMIO file, MMCKINFO& chunk) {
  long at = std::ftell(file->file);
  uint8_t header[8];
  if (at < 0 || std::fread(header, 1, 8, file->file) != 8) return false;
  chunk.ckid = read_dword(header);
  chunk.cksize = read_dword(header + 4);
  chunk.dwDataOffset = static_cast<DWORD>(at) + 8;
  chunk.dwFlags = 0;
  return true;
}

// Position just past a chunk's data and its pad byte.
long chunk_end(const MMCKINFO& chunk) {
  return static_cast<long>(chunk.dwDataOffset) + static_cast<long>(chunk.cksize) +
         static_cast<long>(chunk.cksize & 1);
}

}  // namespace

extern "C" HMMIO WINAPI mmioOpenA(LPSTR file_name, LPMMIOINFO info, DWORD flags) {
  platform::detail::LoggedCall call("mmioOpenA", file_name ? file_name : "");
  if (call.armed() || !file_name || info || (flags & kAccessBits) != MMIO_READ)
    return call.failed<HMMIO>(nullptr);
  std::string path(file_name);
  for (char& c : path)
    if (c == '\\') c = '/';
  path = without_regard_to_case(path);
  struct stat info_of{};
  if (::stat(path.c_str(), &info_of) != 0) {
    platform::detail::report_sound_problem("no sound file " + path + " (" + std::strerror(errno) + ")");
    return call.failed<HMMIO>(nullptr);
  }
  if (!S_ISREG(info_of.st_mode)) {
    platform::detail::report_sound_problem("the sound file " + path + " is not a regular file");
    return call.failed<HMMIO>(nullptr);
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    platform::detail::report_sound_problem("the sound file " + path + " cannot be opened (" +
                                           std::strerror(errno) + ")");
    return call.failed<HMMIO>(nullptr);
  }
  auto* handle = new HMMIO__{file, path, static_cast<long>(info_of.st_size)};
  open_files().insert(handle);
  return handle;
}

extern "C" MMRESULT WINAPI mmioDescend(HMMIO file, LPMMCKINFO chunk, const MMCKINFO* parent,
                                       UINT flags) {
  std::string detail;
  if (chunk && (flags & MMIO_FINDRIFF)) detail = "RIFF " + fourcc_text(chunk->fccType);
  else if (chunk && (flags & kFindList)) detail = "LIST " + fourcc_text(chunk->fccType);
  else if (chunk && (flags & MMIO_FINDCHUNK)) detail = fourcc_text(chunk->ckid);
  platform::detail::LoggedCall call("mmioDescend", detail);
  if (!valid(file)) return call.failed(kErrorInvalidHandle);
  if (!chunk) return call.failed(kErrorInvalidParam);
  if (call.armed()) return call.failed(kErrorChunkNotFound);

  const FOURCC want_id = (flags & MMIO_FINDRIFF) ? kRiff : (flags & kFindList) ? kList : chunk->ckid;
  const bool find = flags & (MMIO_FINDRIFF | MMIO_FINDCHUNK | kFindList);
  const bool want_type = flags & (MMIO_FINDRIFF | kFindList);
  const FOURCC want_form = chunk->fccType;
  const long parent_end = parent ? static_cast<long>(parent->dwDataOffset) + static_cast<long>(parent->cksize) : -1;

  // A chunk looked for and not there: the file holds no sound the player can play.
  auto not_found = [&] {
    if (find)
      platform::detail::report_sound_problem(
          "the sound file " + file->path + " holds no " +
          (want_type ? fourcc_text(want_id) + " chunk of form " + fourcc_text(want_form)
                     : "\"" + fourcc_text(want_id) + "\" chunk") +
          (parent ? "" : " (not a RIFF WAVE file)"));
    return call.failed(kErrorChunkNotFound);
  };
  for (;;) {
    long at = std::ftell(file->file);
    if (parent && at + 8 > parent_end) return not_found();
    MMCKINFO found{};
    if (!read_header(file, found)) return not_found();
    const bool has_form = found.ckid == kRiff || found.ckid == kList;
    if (has_form) {
      uint8_t form[4];
      if (std::fread(form, 1, 4, file->file) != 4) return not_found();
      found.fccType = read_dword(form);
    }
    bool match = !find || (found.ckid == want_id && (!want_type || found.fccType == want_form));
    if (match) {
      // A chunk looked for whose data runs past the end of the file: the file
      // was cut short (or its header lies), and what it claims cannot be read.
      if (find && !has_form &&
          static_cast<long>(found.dwDataOffset) + static_cast<long>(found.cksize) > file->size)
        platform::detail::report_sound_problem(
            "the sound file " + file->path + " is cut short: its \"" + fourcc_text(found.ckid) +
            "\" chunk claims " + std::to_string(found.cksize) + " bytes, the file holds " +
            std::to_string(file->size - static_cast<long>(found.dwDataOffset)) + " after its header");
      if (find && !has_form && found.cksize == 0)
        platform::detail::report_sound_problem("the sound file " + file->path + " has an empty \"" +
                                               fourcc_text(found.ckid) + "\" chunk");
      *chunk = found;
      if (!has_form && std::fseek(file->file, static_cast<long>(found.dwDataOffset), SEEK_SET) != 0)
        return call.failed(kErrorCannotSeek);
      return MMSYSERR_NOERROR;
    }
    if (std::fseek(file->file, chunk_end(found), SEEK_SET) != 0) return call.failed(kErrorChunkNotFound);
  }
}

extern "C" LONG WINAPI mmioRead(HMMIO file, HPSTR destination, LONG bytes) {
  platform::detail::LoggedCall call("mmioRead", std::to_string(bytes));
  if (call.armed() || !valid(file) || bytes < 0 || (bytes && !destination)) return call.failed(LONG{-1});
  size_t got = std::fread(destination, 1, static_cast<size_t>(bytes), file->file);
  if (got < static_cast<size_t>(bytes) && std::ferror(file->file)) return call.failed(LONG{-1});
  return static_cast<LONG>(got);
}

extern "C" MMRESULT WINAPI mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT flags) {
  platform::detail::LoggedCall call("mmioAscend", chunk ? fourcc_text(chunk->ckid) : "");
  if (!valid(file)) return call.failed(kErrorInvalidHandle);
  if (!chunk || flags != 0) return call.failed(kErrorInvalidParam);
  if (call.armed()) return call.failed(kErrorCannotSeek);
  if (std::fseek(file->file, chunk_end(*chunk), SEEK_SET) != 0) return call.failed(kErrorCannotSeek);
  return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI mmioClose(HMMIO file, UINT flags) {
  platform::detail::LoggedCall call("mmioClose");
  if (!valid(file)) return call.failed(kErrorInvalidHandle);
  (void)flags;
  // A failing close still gives the handle back, as on Windows.
  bool closed = std::fclose(file->file) == 0;
  open_files().erase(file);
  delete file;
  if (call.armed() || !closed) return call.failed(kErrorCannotRead);
  return MMSYSERR_NOERROR;
}
