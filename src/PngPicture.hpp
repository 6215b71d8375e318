// A quick reader for the kind of PNG file the lock screen ships: 8 bits per channel, not
// interlaced, palette, RGB or RGBA. The toolkit's loader reads those through libpng as well,
// but first guesses the format from the file's content type and decodes every picture into a
// pixbuf; at start that was about half of the time spent on the pictures. Both readers return
// null without an error for any other file, for anything but a regular file and for a picture
// larger than kMaxPictureSide either way (found before decoding): the caller then checks the
// file and goes to the toolkit's loader, which reads every format it knows. A file they take
// and libpng cannot read to its end gives null and an error worded as the toolkit's loader
// words it; the loader, with the same libpng, would only fail again. libpng is held to what a
// picture within the bound needs (see kMaxChunkBytes in the source), so no file can make it
// allocate more than that beside the picture itself.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>

namespace quorvel::src {

// The largest picture side accepted: well beyond any screen the lock screen runs on, and far
// below what makes the toolkit or the X server fail.
constexpr int kMaxPictureSide = 4096;

// What a PNG file says of itself in its first chunk, IHDR, which the format puts right after
// the signature.
struct PngHeader {
    uint32_t width = 0, height = 0;
    // -1 when the bytes end after the size.
    int bit_depth = -1, color_type = -1, interlace = -1;
};
// The number of bytes parse_png_header looks at: the signature and the whole IHDR chunk.
constexpr size_t kPngHeaderBytes = 33;
// The header in the first size bytes of a file: false unless they hold the signature and an
// IHDR with the picture's size (the first 24 bytes); the rest is filled when it is there too.
bool parse_png_header(const unsigned char* bytes, size_t size, PngHeader* header);
// The header of the regular file filename, read without blocking on a FIFO; false for anything
// else, and for a file that does not start as parse_png_header wants.
bool read_png_header(const char* filename, PngHeader* header);

// The picture as the toolkit's loader gives it: RGB, or RGBA when the file has transparency,
// 8 bits per sample, the same samples.
GdkPixbuf* read_png_pixbuf(const char* filename, GError** error = nullptr);

// An opaque picture decoded straight into a new pixmap for drawable (its depth), in bands of
// rows (a row repeating the one above is copied by the server, not sent), with the pixel values
// the toolkit's pixbuf drawing puts there. Only for a drawable whose visual is 24-bit true
// colour with 32-bit pixels in this machine's byte order; a picture with transparency is left
// to the pixbuf drawing, which blends it.
GdkPixmap* read_png_pixmap(const char* filename, GdkDrawable* drawable, int* width, int* height,
                           GError** error = nullptr);

}  // namespace quorvel::src
