// A registry view: keys below the predefined roots, holding typed values that the
// host sets from its settings and the Reg* calls read.
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/config.h"
#include "platform/detail.h"

namespace {

// Keeps registry keys and values in process memory and answers the Reg* calls from them. The host
// writes through the registry_* functions, which change the key map directly and need no handle.
// RegOpenKeyExA turns a root and a path into a heap-allocated HKEY__, RegQueryValueExA looks that
// handle's name up in the map, and RegCloseKey deletes it. Names are lower-cased both when stored
// and when looked up, so case does not matter. A handle holds a key's name, not a pointer into the
// map, so removing the key leaves the handle open and its queries report file not found.
constexpr LONG kErrorFileNotFound = 2;
constexpr LONG kErrorAccessDenied = 5;
constexpr LONG kErrorInvalidHandle = 6;
constexpr LONG kErrorInvalidParameter = 87;
constexpr LONG kErrorMoreData = 234;
constexpr REGSAM kKeyQueryValue = 0x1;

struct Value {
  DWORD type;
  std::vector<uint8_t> bytes;
};

// Full key name: root number, a backslash, then the lower-case path.
using KeyName = std::string;

// The open set owns its HKEY__ objects through raw pointers; a handle must be found there before
// it is dereferenced.
struct RegistryState {
  std::map<KeyName, std::map<std::string, Value>> keys;
  std::set<HKEY__*> open;
};

RegistryState& registry() {
  static RegistryState state;
  return state;
}

// Roots are numbers cast to pointers, with no object behind them, so they are compared by value
// and never dereferenced.
bool is_root(HKEY key) {
  auto value = reinterpret_cast<uintptr_t>(key);
  return value >= 0x80000000u && value <= 0x80000006u;
}

std::string trim_separators(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return platform::detail::lower(path);
}

// Root 0x80000002 with "\Software\Test\" gives "2147483650\software\test"; an empty path gives the
// root number alone, with no trailing backslash.
KeyName key_name(uintptr_t root, std::string_view path) {
  std::string trimmed = trim_separators(path);
  return std::to_string(root) + (trimmed.empty() ? "" : "\\" + trimmed);
}

// A key exists when it was created, or when a key below it was.
bool key_exists(const KeyName& name) {
  auto& keys = registry().keys;
  auto it = keys.lower_bound(name);
  if (it == keys.end()) return false;
  if (it->first == name) return true;
  return it->first.size() > name.size() && it->first.compare(0, name.size(), name) == 0 &&
         it->first[name.size()] == '\\';
}

}  // namespace

struct HKEY__ {
  KeyName name;
  REGSAM access;
};

namespace platform {

void registry_set_bytes(HKEY root, std::string_view key, std::string_view name, DWORD type,
                        std::vector<uint8_t> bytes) {
  // Both lookups create what is missing, and an existing value is replaced, type included.
  registry().keys[key_name(reinterpret_cast<uintptr_t>(root), key)][detail::lower(name)] =
      Value{type, std::move(bytes)};
}

void registry_set_string(HKEY root, std::string_view key, std::string_view name,
                         std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // The terminating zero is part of the value, so "abc" is reported as 4 bytes.
  bytes.push_back(0);
  registry_set_bytes(root, key, name, kRegString, std::move(bytes));
}

// The key itself stays, even without values, and can still be opened.
void registry_remove_value(HKEY root, std::string_view key, std::string_view name) {
  auto found = registry().keys.find(key_name(reinterpret_cast<uintptr_t>(root), key));
  if (found != registry().keys.end()) found->second.erase(detail::lower(name));
}

// Removes the key and all below it. The backslash test spares siblings that share a prefix:
// removing "soft" leaves "software".
void registry_remove_key(HKEY root, std::string_view key) {
  KeyName name = key_name(reinterpret_cast<uintptr_t>(root), key);
  std::erase_if(registry().keys, [&](const auto& entry) {
    return entry.first == name ||
           (entry.first.size() > name.size() && entry.first.compare(0, name.size(), name) == 0 &&
            entry.first[name.size()] == '\\');
  });
}

size_t detail::held_registry_keys() { return registry().open.size(); }

void detail::close_all_keys() {
  for (HKEY__* key : registry().open) delete key;
  registry().open.clear();
}

}  // namespace platform

extern "C" LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access,
                                     PHKEY result) {
  platform::detail::LoggedCall call("RegOpenKeyExA", sub_key ? sub_key : "");
  if (!result || options != 0) return call.failed(kErrorInvalidParameter);
  *result = nullptr;
  KeyName name;
  if (is_root(key)) {
    name = key_name(reinterpret_cast<uintptr_t>(key), sub_key ? sub_key : "");
  } else if (registry().open.count(key)) {
    name = key->name;
    // A null or empty sub_key yields a second handle to the same key, with its own access mask.
    std::string below = trim_separators(sub_key ? sub_key : "");
    if (!below.empty()) name += "\\" + below;
  } else {
    return call.failed(kErrorInvalidHandle);
  }
  // Tested after the arguments, so a bad handle or parameter keeps its own error code even when a
  // failure is armed.
  if (call.armed()) return call.failed(kErrorAccessDenied);
  if (!key_exists(name)) return call.failed(kErrorFileNotFound);
  auto* opened = new HKEY__{name, access};
  registry().open.insert(opened);
  *result = opened;
  return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type,
                                        LPBYTE data, LPDWORD data_bytes) {
  platform::detail::LoggedCall call("RegQueryValueExA", value_name ? value_name : "");
  if (!registry().open.count(key)) return call.failed(kErrorInvalidHandle);
  if (reserved || (data && !data_bytes)) return call.failed(kErrorInvalidParameter);
  if (!(key->access & kKeyQueryValue)) return call.failed(kErrorAccessDenied);
  if (call.armed()) return call.failed(kErrorFileNotFound);
  auto values = registry().keys.find(key->name);
  // Reached by a key that opened only because one below it exists, or that was removed after
  // opening.
  if (values == registry().keys.end()) return call.failed(kErrorFileNotFound);
  auto found = values->second.find(platform::detail::lower(value_name ? value_name : ""));
  if (found == values->second.end()) return call.failed(kErrorFileNotFound);
  const Value& value = found->second;
  auto size = static_cast<DWORD>(value.bytes.size());
  // Written before the size check, so the caller learns the type even when the buffer is too
  // small.
  if (type) *type = value.type;
  if (data) {
    // A 4-byte value and room for 3 copies nothing, stores 4 in data_bytes and returns 234. With
    // null data the size is reported as a success.
    if (*data_bytes < size) {
      *data_bytes = size;
      return call.failed(kErrorMoreData);
    }
    if (size) std::memcpy(data, value.bytes.data(), size);
  }
  if (data_bytes) *data_bytes = size;
  return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegCloseKey(HKEY key) {
  platform::detail::LoggedCall call("RegCloseKey");
  // An armed failure leaves the key open and counted as held.
  if (call.armed()) return call.failed(kErrorInvalidHandle);
  if (is_root(key)) return ERROR_SUCCESS;
  if (!registry().open.erase(key)) return call.failed(kErrorInvalidHandle);
  delete key;
  return ERROR_SUCCESS;
}
