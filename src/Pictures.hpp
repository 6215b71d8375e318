// The lock screen's pictures from their files: the checks every picture passes before it is
// decoded, the choice between the own PNG reader and the toolkit's loader, and the pictures
// already on the X server while the window builds itself.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace quorvel::src {

// Decodes a picture file for the lock screen, or sets error and returns null. Only a regular
// file is opened (a FIFO would block before any window shows), and its size is read from its
// header first: a picture larger than kMaxPictureSide either way is refused undecoded.
GdkPixbuf* load_picture(const char* filename, GError** error);

// The pictures sent to the X server while one lives, so that a picture given to two widgets in a
// row (the window and the board each get theirs from their decorator, then again after the
// colour overrides dropped it) is decoded and uploaded once, and a picture that failed to load
// is not read again. The window holds one while it builds itself and hands it to whatever loads
// a picture meanwhile.
class PictureCache {
public:
    PictureCache();
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    struct Entry;
    // While the file is unchanged: the picture kept for filename and a drawable like drawable
    // (same screen and depth), with a new reference; or null and the error it failed with
    // before. Null without an error when nothing is kept.
    GdkPixmap* find(const char* filename, GdkDrawable* drawable, int* width, int* height,
                    GError** error) const;
    void keep(const char* filename, GdkDrawable* drawable, GdkPixmap* pixmap, int width,
              int height);
    void keep_failure(const char* filename, const GError* error);

private:
    std::vector<std::unique_ptr<Entry>> entries_;
};

// A new pixmap for drawable holding the picture at its own size, which goes to width and height;
// null with error set when the file cannot be loaded. With pictures, what is kept there (a
// picture or a failure) is used, and what happens here is kept.
GdkPixmap* load_pixmap(const char* filename, GdkDrawable* drawable, PictureCache* pictures,
                       int* width, int* height, GError** error);

}  // namespace quorvel::src
