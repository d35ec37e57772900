// The bitmap tool of one module: paints every bitmap of the module's resource
// list and writes them as BMP files, a resource script for the win32 build and
// a resource table source for the native module.
//
//   TOOL OUTDIR MODULE [--png DIR]
//
// Files are rewritten only when their contents change, so a rebuild that paints
// the same pictures recompiles nothing. --png also writes DIR/<id>.png previews.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "art/resource_list.h"

namespace fs = std::filesystem;

namespace {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes `bytes` to `path` unless the file already holds exactly them.
void write_if_changed(const fs::path& path, const std::string& bytes) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      const std::string old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (old == bytes) return;
    }
  }
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw Failure("cannot write " + temp.string());
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) throw Failure("cannot replace " + path.string() + ": " + ec.message());
}

std::string as_string(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

struct Painted {
  uint32_t id;
  std::string what;
  std::vector<uint8_t> bmp;
};

Painted paint(const art::BitmapRecipe& recipe) {
  const std::string name = "bitmap " + std::to_string(recipe.id);
  if (!recipe.make) throw Failure(name + " has no painting routine");
  art::Bitmap8 bitmap;
  try {
    bitmap = recipe.make();
  } catch (const std::exception& e) {
    throw Failure(name + " (" + (recipe.what ? recipe.what : "") + "): painting failed: " + e.what());
  }
  if (bitmap.width <= 0 || bitmap.height <= 0)
    throw Failure(name + ": empty size " + std::to_string(bitmap.width) + " x " +
                  std::to_string(bitmap.height));
  if (bitmap.palette.empty() || bitmap.palette.size() > 256)
    throw Failure(name + ": palette of " + std::to_string(bitmap.palette.size()) +
                  " colours (1 to 256 allowed)");
  if (bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * bitmap.height)
    throw Failure(name + ": " + std::to_string(bitmap.pixels.size()) + " pixels for " +
                  std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height));
  for (uint8_t index : bitmap.pixels)
    if (index >= bitmap.palette.size()) throw Failure(name + ": pixel index beyond its palette");
  return {recipe.id, recipe.what ? recipe.what : "", art::encode_bmp(bitmap)};
}

std::string resource_script(const std::vector<Painted>& bitmaps, const fs::path& outdir) {
  std::ostringstream rc;
  for (const Painted& b : bitmaps) {
    const std::string path = fs::absolute(outdir / (std::to_string(b.id) + ".bmp")).lexically_normal().string();
    if (path.find('"') != std::string::npos) throw Failure("output path holds a quote: " + path);
    rc << b.id << " BITMAP \"" << path << "\"\n";
  }
  return rc.str();
}

std::string resource_table(const std::vector<Painted>& bitmaps, const std::string& module) {
  std::ostringstream cpp;
  cpp << "// The bitmaps of " << module << ", painted by its bitmap tool. Generated; do not edit.\n"
      << "#include \"frame/abi.h\"\n#include \"frame/native_resources.h\"\n\n";
  for (const Painted& b : bitmaps) {
    std::string comment = b.what;
    for (char& c : comment)
      if (c == '\n' || c == '\r') c = ' ';
    cpp << "// " << b.id << ": " << comment << "\n"
        << "static const uint8_t bitmap_" << b.id << "[" << b.bmp.size() << "] = {";
    for (size_t i = 0; i < b.bmp.size(); ++i) {
      if (i % 24 == 0) cpp << "\n";
      cpp << unsigned(b.bmp[i]) << ",";
    }
    cpp << "\n};\n\n";
  }
  if (bitmaps.empty()) {
    cpp << "GAUGE_EXPORT const NativeResourceTable GaugeResources = {kNativeResourceMagic, 0, nullptr};\n";
  } else {
    cpp << "static const NativeResource entries[] = {\n";
    for (const Painted& b : bitmaps)
      cpp << "    {" << b.id << "u, " << b.bmp.size() << "u, bitmap_" << b.id << "},\n";
    cpp << "};\n\n"
        << "GAUGE_EXPORT const NativeResourceTable GaugeResources = {kNativeResourceMagic, "
        << bitmaps.size() << ", entries};\n";
  }
  return cpp.str();
}

int run(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--png")) {
    std::fprintf(stderr, "usage: %s OUTDIR MODULE [--png DIR]\n", argc > 0 ? argv[0] : "bitmaps");
    return 2;
  }
  const fs::path outdir = argv[1];
  const std::string module = argv[2];
  std::error_code ec;
  fs::create_directories(outdir, ec);
  if (ec) throw Failure("cannot create " + outdir.string() + ": " + ec.message());

  std::vector<Painted> bitmaps;
  std::set<uint32_t> ids;
  for (const art::BitmapRecipe& recipe : module_bitmaps()) {
    if (!ids.insert(recipe.id).second)
      throw Failure("bitmap " + std::to_string(recipe.id) + " is listed twice");
    bitmaps.push_back(paint(recipe));
  }
  for (const Painted& b : bitmaps)
    write_if_changed(outdir / (std::to_string(b.id) + ".bmp"), as_string(b.bmp));
  write_if_changed(outdir / (module + ".rc"), resource_script(bitmaps, outdir));
  write_if_changed(outdir / "resources.cpp", resource_table(bitmaps, module));

  if (argc == 5) {
    const fs::path pngdir = argv[4];
    fs::create_directories(pngdir, ec);
    if (ec) throw Failure("cannot create " + pngdir.string() + ": " + ec.message());
    for (const Painted& b : bitmaps)
      write_if_changed(pngdir / (std::to_string(b.id) + ".png"),
                       as_string(art::encode_png(art::decode_bmp(b.bmp))));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s bitmaps: %s\n", argc > 2 ? argv[2] : "module", e.what());
    return 1;
  }
}
