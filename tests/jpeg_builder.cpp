// JPEG files made and decoded with libjpeg alone, for the reader's tests.
#include "jpeg_builder.h"

#include <csetjmp>
#include <cstdlib>

namespace {

struct Stop {
  // The cast in onError turns the address of this member into that of the whole Stop, so it must
  // stay first.
  jpeg_error_mgr errors;
  std::jmp_buf jump;
};

// libjpeg's error_exit must not return, and its default ends the process; the jump lands in
// guarded instead.
[[noreturn]] void onError(j_common_ptr c) { std::longjmp(reinterpret_cast<Stop *>(c->err)->jump, 1); }

// Drops warnings and trace messages, so damage that libjpeg only warns of does not stop a
// decoding.
void quiet(j_common_ptr, int) {}

}  // namespace

Bytes encodeJpeg(const JpegPlan &plan, const std::vector<unsigned char> &samples) {
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  // Null and 0 make jpeg_mem_dest allocate the buffer itself, which is why it is freed below.
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(plan.width);
  c.image_height = static_cast<JDIMENSION>(plan.height);
  c.input_components = plan.components;
  c.in_color_space = plan.given;
  jpeg_set_defaults(&c);
  // This resets the sampling factors and the marker flags, so the plan's own settings must come
  // after it.
  jpeg_set_colorspace(&c, plan.stored);
  jpeg_set_quality(&c, plan.quality, TRUE);
  if (plan.stored == JCS_CMYK || plan.stored == JCS_YCCK) c.write_Adobe_marker = plan.adobe ? TRUE : FALSE;
  if (!plan.jfif) c.write_JFIF_header = FALSE;
  // The other components keep libjpeg's factors: 2x2 here gives 4:2:0 for YCbCr, while YCCK's K
  // stays 2x2 even where this is 1x1.
  c.comp_info[0].h_samp_factor = plan.h;
  c.comp_info[0].v_samp_factor = plan.v;
  if (plan.progressive) jpeg_simple_progression(&c);
  if (!plan.scans.empty()) {
    c.scan_info = plan.scans.data();
    c.num_scans = static_cast<int>(plan.scans.size());
  }
  c.arith_code = plan.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  // Markers go between the start of compression and the first row.
  for (const Bytes &segment : plan.app1) {
    jpeg_write_marker(&c, JPEG_APP0 + 1, segment.data(), static_cast<unsigned>(segment.size()));
  }
  const size_t row = static_cast<size_t>(plan.width) * plan.components;
  while (c.next_scanline < c.image_height) {
    auto *r = const_cast<unsigned char *>(samples.data() + row * c.next_scanline);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The address and size are final only once compression has finished.
  Bytes jpeg(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return jpeg;
}

Bytes exifOrientationSegment(unsigned value, bool little) {
  auto u16 = [&](unsigned v) {
    return little ? Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}
                  : Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  };
  Bytes d = {'E', 'x', 'i', 'f', 0, 0};
  auto put = [&](const Bytes &b) { d.insert(d.end(), b.begin(), b.end()); };
  put(little ? Bytes{'I', 'I'} : Bytes{'M', 'M'});
  put(u16(42));
  // The offset counts from the byte-order mark, not from "Exif": 2 + 2 + 4 = 8.
  put(little ? Bytes{8, 0, 0, 0} : Bytes{0, 0, 0, 8});  // the first directory
  put(u16(2));                                           // two entries
  put(u16(0x010F)), put(u16(2)), put(little ? Bytes{1, 0, 0, 0} : Bytes{0, 0, 0, 1}), put({0, 0, 0, 0});
  // A SHORT fills the first two of the four value bytes in either order: 6 is 00 06 00 00 or 06 00
  // 00 00.
  put(u16(0x0112)), put(u16(3)), put(little ? Bytes{1, 0, 0, 0} : Bytes{0, 0, 0, 1}), put(u16(value)), put({0, 0});
  put({0, 0, 0, 0});  // no next directory
  return d;
}

// Runs `call`, which calls libjpeg; false where it stopped. The setjmp
// is in this frame alone, which owns nothing.
template <typename Call>
bool guarded(Stop &stop, Call &&call) {
  if (setjmp(stop.jump)) return false;
  call();
  return true;
}

std::vector<unsigned char> decodeJpeg(const Bytes &jpeg, J_COLOR_SPACE out, int *width, int *height) {
  jpeg_decompress_struct d;
  Stop stop;
  d.err = jpeg_std_error(&stop.errors);
  stop.errors.error_exit = onError;
  stop.errors.emit_message = quiet;
  // Declared outside the guarded call, so a jump out of it skips no destructor.
  std::vector<unsigned char> samples;
  jpeg_create_decompress(&d);
  const bool read = guarded(stop, [&] {
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header sets a default here, so the choice must follow it and precede the start.
    d.out_color_space = out;
    jpeg_start_decompress(&d);
    *width = static_cast<int>(d.output_width);
    *height = static_cast<int>(d.output_height);
    const size_t row = static_cast<size_t>(d.output_width) * d.output_components;
    samples.resize(row * d.output_height);
    while (d.output_scanline < d.output_height) {
      unsigned char *r = samples.data() + row * d.output_scanline;
      jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
  });
  jpeg_destroy_decompress(&d);
  // A stop midway can leave rows already filled.
  if (!read) samples.clear();
  return samples;
}
