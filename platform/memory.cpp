// Global memory blocks and text copy. A fixed block's handle is its address; a
// movable block has a handle of its own that GlobalLock turns into the address.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/detail.h"

namespace {

constexpr UINT kKnownFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;
// The largest block handed out: a 32-bit process runs out of address space long
// before this, so larger requests fail as they would there.
constexpr SIZE_T kLargestBlock = SIZE_T{1} << 30;

struct Block {
  bool moveable;
  SIZE_T bytes;
  void* address;  // null for a zero-length movable block (discarded)
  unsigned locks = 0;
};

struct MemoryState {
  std::map<HGLOBAL, std::unique_ptr<Block>> blocks;  // by handle
};

MemoryState& memory() {
  static MemoryState state;
  return state;
}

Block* block_of(HGLOBAL handle) {
  auto found = memory().blocks.find(handle);
  return found == memory().blocks.end() ? nullptr : found->second.get();
}

}  // namespace

size_t platform::detail::held_global_blocks() { return memory().blocks.size(); }

void platform::detail::free_all_blocks() {
  for (auto& [handle, block] : memory().blocks) std::free(block->address);
  memory().blocks.clear();
}

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  platform::detail::LoggedCall call("GlobalAlloc", std::to_string(bytes));
  if (call.armed() || (flags & ~kKnownFlags) || bytes > kLargestBlock)
    return call.failed<HGLOBAL>(nullptr);
  auto block = std::make_unique<Block>();
  block->moveable = flags & GMEM_MOVEABLE;
  block->bytes = bytes;
  if (bytes || !block->moveable) {
    block->address = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                             : std::malloc(bytes ? bytes : 1);
    if (!block->address) return call.failed<HGLOBAL>(nullptr);
  }
  HGLOBAL handle = block->moveable ? static_cast<HGLOBAL>(block.get()) : block->address;
  memory().blocks.emplace(handle, std::move(block));
  return handle;
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL handle) {
  platform::detail::LoggedCall call("GlobalLock");
  Block* block = block_of(handle);
  if (call.armed() || !block || !block->address) return call.failed<LPVOID>(nullptr);
  if (block->moveable) ++block->locks;
  return block->address;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL handle) {
  platform::detail::LoggedCall call("GlobalUnlock");
  Block* block = block_of(handle);
  if (call.armed() || !block) return call.failed<BOOL>(0);
  if (block->locks) --block->locks;
  return block->locks > 0;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
  Block* block = block_of(handle);
  platform::detail::LoggedCall call("GlobalFree", block ? std::to_string(block->bytes) : "");
  if (call.armed() || !block) return call.failed(handle);
  std::free(block->address);
  memory().blocks.erase(handle);
  return nullptr;
}

extern "C" LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source) {
  platform::detail::LoggedCall call("lstrcpyA", source ? source : "");
  if (call.armed() || !destination || !source) return call.failed<LPSTR>(nullptr);
  return std::strcpy(destination, source);
}

extern "C" LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source) {
  platform::detail::LoggedCall call("lstrcatA", source ? source : "");
  if (call.armed() || !destination || !source) return call.failed<LPSTR>(nullptr);
  return std::strcat(destination, source);
}
