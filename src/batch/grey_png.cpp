#include "batch/grey_png.h"

#include <png.h>

#include <cstdio>

#include "batch/result_output.h"

namespace qolva {
namespace {

// libpng reports its errors by a long jump back into this function, which therefore holds nothing
// with a destructor.
bool writePng(std::FILE* file, png_bytep* rows, int width, int height, png_text* chunks,
              int chunkCount, unsigned pixelsPerMetre) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (chunkCount > 0) png_set_text(png, info, chunks, chunkCount);
  if (pixelsPerMetre > 0)
    png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string writeGreyPng16(const std::string& path, const std::vector<std::uint16_t>& levels,
                           int width, int height,
                           const std::vector<std::pair<std::string, std::string>>& text,
                           unsigned pixelsPerMetre) {
  if (width <= 0 || height <= 0 || levels.size() != static_cast<std::size_t>(width) * height) {
    return path + ": no image to write";
  }
  // Rows of big-endian 16-bit samples, as PNG stores them.
  std::vector<png_byte> pixels(levels.size() * 2);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    pixels[2 * i] = static_cast<png_byte>(levels[i] >> 8);
    pixels[2 * i + 1] = static_cast<png_byte>(levels[i] & 0xff);
  }
  std::vector<png_bytep> rows(height);
  for (int r = 0; r < height; ++r)
    rows[r] = pixels.data() + static_cast<std::size_t>(r) * width * 2;

  std::vector<png_text> chunks(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(text[i].first.c_str());
    chunks[i].text = const_cast<char*>(text[i].second.c_str());
    chunks[i].text_length = text[i].second.size();
  }

  // Named only once whole: a failed write leaves no empty or cut image behind.
  WholeFile file(path);
  if (file.stream() == nullptr) return file.error();
  if (!writePng(file.stream(), rows.data(), width, height, chunks.data(),
                static_cast<int>(chunks.size()), pixelsPerMetre)) {
    return path + ": the PNG could not be written";
  }
  return file.commit();
}

}  // namespace qolva
