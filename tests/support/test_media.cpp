/*
 * Builds small, genuine PNG, JPEG and Ogg Vorbis files in memory with libpng, libjpeg and
 * libvorbisenc, filling pixels and samples with fixed arithmetic patterns. Each maker gathers the
 * encoder output into a std::string through an in-memory sink. The PNG and Ogg makers answer an
 * empty string when the encoder refuses its setup. The Ogg writer feeds the signal in blocks and
 * pages encoded packets as they appear, then flushes the rest after signalling the end.
 * loudestTenth analyses decoded 16-bit samples.
 */
#include "support/test_media.h"

#include <jpeglib.h>
#include <png.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace testmedia {

const char kPackageFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Reads in binary, so every byte is kept. A file that cannot be opened yields an empty string,
// because the iterator range is empty.
std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// libpng's write callback: it appends each chunk of output to the string registered as the io
// pointer.
void pngAppend(png_structp png, png_bytep bytes, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), n);
}

// Output goes to a string, so there is nothing to flush.
void pngFlush(png_structp) {}

// Gives the samples per pixel used to size a row. A palette pixel is a single index.
int channelsOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;  // grey, palette
  }
}

}  // namespace

std::string makePng(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info means either allocation failed, and the answer is then "".
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "";
  }
  // Row size is the bits per row rounded up to whole bytes. For example, 4 RGB pixels at depth 8
  // take 96 bits, or 12 bytes; 4 palette pixels at depth 2 take 8 bits, and (8 + 7) / 8 gives 1
  // byte.
  const size_t rowBytes = (static_cast<size_t>(spec.width) * channelsOf(spec.colorType) * spec.bitDepth + 7) / 8;
  std::vector<png_byte> pixels(rowBytes * spec.height);
  // The cast wraps i * 37 + 11 modulo 256, giving a pattern that varies along each row.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<png_byte>(i * 37 + 11);
  if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
    // Indexes must stay inside the 4-entry palette.
    for (png_byte& b : pixels) b = spec.bitDepth == 8 ? b % 4 : b & 0x55;
  }
  std::vector<png_bytep> rows(spec.height);
  // The row pointers index into one contiguous buffer, as png_write_image expects.
  for (int y = 0; y < spec.height; ++y) rows[y] = pixels.data() + y * rowBytes;
  // libpng jumps back here on any error during the writes below. The structs are freed and "" is
  // answered.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, pngAppend, pngFlush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png_set_PLTE(png, info, palette, 4);
    if (spec.transparency) {
      // Palette entry 0 becomes fully transparent and entry 1 half transparent. Entries past the
      // tRNS list stay opaque.
      png_byte alpha[2] = {0, 128};
      png_set_tRNS(png, info, alpha, 2, nullptr);
    }
  } else if (spec.transparency) {
    png_color_16 key = {};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  if (spec.bitDepth == 16) png_set_swap(png);  // any byte order will do for the pattern
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Uses libpng's simplified API. The pixel count must equal width × height × channels, or "" is
// answered before any encoding.
std::string makePng(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
  static const png_uint_32 formats[4] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
  if (channels < 1 || channels > 4 || pixels.size() != size_t(width) * size_t(height) * size_t(channels)) return "";
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = formats[channels - 1];
  png_alloc_size_t size = 0;
  // This first call only measures the encoded size, so that the string can be allocated once
  // before the real write.
  if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) return "";
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, &out[0], &size, 0, pixels.data(), 0, nullptr)) return "";
  // Trims the string to the size actually written.
  out.resize(size);
  return out;
}

std::string makeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard error manager is used, so no return of "" is made here on failure.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = spec.width;
  cinfo.image_height = spec.height;
  cinfo.input_components = spec.components;
  // in_color_space must be set before jpeg_set_defaults, which derives its defaults from it.
  cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = spec.arithmetic ? TRUE : FALSE;
  // Turns off the JFIF segment so the Exif APP1 marker written below stands in its place.
  if (spec.exif) cinfo.write_JFIF_header = FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts extra markers only after jpeg_start_compress and before the first scanline.
  if (spec.exif) {
    static const JOCTET kExif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, kExif, sizeof kExif);
  }
  std::vector<JSAMPLE> row(static_cast<size_t>(spec.width) * spec.components);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<JSAMPLE>((i * 7 + cinfo.next_scanline * 13) & 0xFF);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  // jpeg_mem_dest allocated the buffer with malloc, so it is released with free after copying.
  std::free(buffer);
  return out;
}

Signal tones(int rate) {
  return [rate](int c, int64_t i) {
    // f = 440 × (2 + c) / 2, so channel 0 plays 440 Hz, channel 1 660 Hz and channel 2 880 Hz.
    const double f = 440.0 * (2 + c) / 2;
    return static_cast<float>(0.5 * std::sin(2 * M_PI * f * static_cast<double>(i) / rate));
  };
}

std::string makeOgg(int channels, int rate, int64_t frames) { return makeOgg(channels, rate, frames, tones(rate)); }

// Windows are 4410 samples long and start every 2205 samples. Strict > keeps the first of equally
// loud windows. A channel shorter than one window answers zero RMS and zero crossings. For
// example, 8820 samples give windows starting at 0, 2205 and 4410.
Tenth loudestTenth(const std::vector<int16_t>& channel) {
  const size_t window = 4410;
  Tenth loudest;
  size_t at = 0;
  for (size_t start = 0; start + window <= channel.size(); start += window / 2) {
    double sum = 0;
    for (size_t i = start; i < start + window; ++i) sum += double(channel[i]) * channel[i];
    const double rms = std::sqrt(sum / window);
    if (rms > loudest.rms) {
      loudest.rms = rms;
      at = start;
    }
  }
  if (loudest.rms > 0)
    for (size_t i = at + 1; i < at + window; ++i) loudest.crossings += (channel[i - 1] < 0) != (channel[i] < 0);
  return loudest;
}

std::string makeOgg(int channels, int rate, int64_t frames, const Signal& signal, int pageBytes) {
  std::string out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) {
    vorbis_info_clear(&vi);
    return "";
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // The static counter gives each file made in this process a different stream serial.
  static int serial = 1234;  // each file its own, so files can be chained
  ogg_stream_init(&os, serial++);
  // Flushing forces out even a part-filled page. Otherwise pages are emitted only once full,
  // either near pageBytes or at libogg's own size.
  auto writePages = [&](bool flush) {
    ogg_page page;
    while (flush           ? ogg_stream_flush(&os, &page)
           : pageBytes > 0 ? ogg_stream_pageout_fill(&os, &page, pageBytes)
                           : ogg_stream_pageout(&os, &page)) {
      out.append(reinterpret_cast<const char*>(page.header), page.header_len);
      out.append(reinterpret_cast<const char*>(page.body), page.body_len);
    }
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  writePages(true);  // the audio starts on a page of its own
  // Pulls each ready block through analysis and bitrate management, then pages the packets as they
  // come out.
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        writePages(false);
      }
    }
  };
  const int64_t kBlock = 1024;
  for (int64_t at = 0; at < frames; at += kBlock) {
    // The last block is shorter; for example, 2500 frames are fed as 1024, 1024 and 452.
    const int n = static_cast<int>(std::min(kBlock, frames - at));
    float** buffer = vorbis_analysis_buffer(&vd, n);
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) buffer[c][i] = signal(c, at + i);
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  // Writing zero frames marks the end of the stream, so the final drain emits the last packets.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  // Writes out the last part-filled page.
  writePages(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace testmedia
