// Full-colour Windows bitmaps, as panel backgrounds come: BMP files of 8, 24
// or 32 bits per pixel (8-bit through decode_dib), bottom-up or top-down,
// uncompressed (32-bit also with the usual channel masks). Every pixel read is
// opaque. Input is bounded and never trusted; messages say what is wrong.
//
//   int w, h;  raster::bmp_size("panel.bmp", w, h, error);   // the header only
//   raster::Image picture;  raster::read_bmp("panel.bmp", picture, error);
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/raster/raster.h"

namespace raster {

// The size a BMP file's header gives, after checking what decode_bmp checks of it.
bool bmp_size(const std::string& path, int& width, int& height, std::string& error);

bool decode_bmp(std::span<const uint8_t> bytes, Image& out, std::string& error);
bool read_bmp(const std::string& path, Image& out, std::string& error);

// A 24-bit bottom-up BMP file of the image's colours (alpha dropped).
std::vector<uint8_t> encode_bmp24(const Image& image);
bool write_bmp24(const std::string& path, const Image& image, std::string& error);

}  // namespace raster
