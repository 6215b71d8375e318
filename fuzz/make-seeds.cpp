// Writes the hand-made part of the fuzz targets' seed corpus into fuzz/corpus/: a recorded
// message of each of the service's methods (and of the messages it must leave alone), small
// PNG files of every kind the reader takes or declines and some broken ones, and the
// dialog tool's and the readers' example inputs. The shipped pictures are copied beside them
// by hand; inputs the fuzzer found are kept there under their own names.
//   cmake --build BUILD --target fuzz-seeds
#include <dbus/dbus.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Set once in main before anything is written; save puts each target's directory beneath it.
std::string root;

// Creates the target's directory when it is absent and replaces a file of the same name. The
// length comes from the string's size, not from a terminator, so zero bytes inside messages and
// word lists are kept.
void save(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::string dir = root + "/" + target;
    std::filesystem::create_directories(dir);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// ---- bus messages ----------------------------------------------------------------------------

constexpr const char* kPath = "/org/fendmoor/quorvel";
constexpr const char* kServer = "org.fendmoor.QuorvelServer";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// Takes over the caller's reference to m and drops it at the end, so m must not be used after the
// call.
void save_message(const char* name, DBusMessage* m) {
    // The D-Bus protocol does not allow serial 0, which a new message has until it is sent or
    // given one. A fixed number also keeps the output the same from run to run.
    dbus_message_set_serial(m, 1);
    char* bytes = nullptr;
    int length = 0;
    dbus_message_marshal(m, &bytes, &length);
    save("bus_service", name, std::string(bytes, size_t(length)));
    // libdbus allocated the buffer, so its own function must free it; save has already written a
    // copy.
    dbus_free(bytes);
    dbus_message_unref(m);
}

// The destination is left null, so the header carries no such field. A null interface leaves that
// field out too. The returned message belongs to the caller, who passes it on to save_message.
DBusMessage* call(const char* interface, const char* member) {
    return dbus_message_new_method_call(nullptr, kPath, interface, member);
}

void bus_seeds() {
    for (bool value : {true, false}) {
        for (const char* member : {"ShowMainwindow", "QuitMainwindow"}) {
            DBusMessage* m = call(kServer, member);
            // libdbus reads a boolean through a pointer to its own 32-bit type, so the address of
            // the one-byte bool must not be passed.
            dbus_bool_t b = value;
            dbus_message_append_args(m, DBUS_TYPE_BOOLEAN, &b, DBUS_TYPE_INVALID);
            save_message((std::string(member) + (value ? "-true" : "-false")).c_str(), m);
        }
    }
    save_message("Introspect", call("org.freedesktop.DBus.Introspectable", "Introspect"));
    // String arguments are appended through the address of a char pointer, so the constants need
    // variables of their own.
    const char* interface = kServer;
    const char* property = "Mainwindow";
    DBusMessage* get = call(kProperties, "Get");
    dbus_message_append_args(get, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    save_message("Get", get);
    DBusMessage* all = call(kProperties, "GetAll");
    dbus_message_append_args(all, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
    save_message("GetAll", all);
    // The value goes inside a variant, which dbus_message_append_args cannot write, hence the
    // iterators. The arguments are interface, property, then value.
    DBusMessage* set = call(kProperties, "Set");
    DBusMessageIter iter, variant;
    dbus_message_iter_init_append(set, &iter);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &property);
    // "b" is the signature of the variant's content and must agree with the type appended below.
    // Until the container is closed, values go through variant, not iter.
    dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "b", &variant);
    dbus_bool_t b = FALSE;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b);
    dbus_message_iter_close_container(&iter, &variant);
    save_message("Set", set);
    // Without an interface, a call is matched by its member alone.
    DBusMessage* bare = call(nullptr, "ShowMainwindow");
    b = TRUE;
    dbus_message_append_args(bare, DBUS_TYPE_BOOLEAN, &b, DBUS_TYPE_INVALID);
    save_message("ShowMainwindow-no-interface", bare);
    DBusMessage* quiet = call(kServer, "QuitMainwindow");
    b = FALSE;
    dbus_message_append_args(quiet, DBUS_TYPE_BOOLEAN, &b, DBUS_TYPE_INVALID);
    dbus_message_set_no_reply(quiet, TRUE);
    save_message("QuitMainwindow-no-reply", quiet);
    // Path, interface and member are those of the real ShowMainwindow call, so the message type is
    // what tells the two apart. b is still FALSE here.
    DBusMessage* signal = dbus_message_new_signal(kPath, kServer, "ShowMainwindow");
    dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &b, DBUS_TYPE_INVALID);
    save_message("signal", signal);
    save_message("Ping",
                 dbus_message_new_method_call(nullptr, "/", "org.freedesktop.DBus.Peer", "Ping"));
    // Made without a call to answer, so the reply serial, which a method return must carry, is set
    // by hand; 1 is the serial save_message gives its messages.
    DBusMessage* reply = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
    dbus_message_set_reply_serial(reply, 1);
    save_message("method-return", reply);
}

// ---- pictures --------------------------------------------------------------------------------

struct Picture {
    const char* name;
    int color_type;
    int bit_depth = 8;
    bool interlaced = false;
    // Adds a tRNS chunk: one alpha per entry for a palette, otherwise a single colour that counts
    // as transparent. PNG forbids it for the types with an alpha channel, so leave it false for
    // those.
    bool transparency = false;
    int width = 5, height = 4;
};

std::string png_bytes(const Picture& p) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng takes a plain function pointer, so the lambda captures nothing and gets the output
    // string back through the io pointer. out must outlive the writing.
    png_set_write_fn(
        png, &out,
        [](png_structp s, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(s))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.bit_depth, p.color_type,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[6] = {{0, 0, 0},   {255, 0, 0},  {0, 255, 0},
                            {0, 0, 255}, {9, 99, 199}, {255, 255, 255}};
    if (p.color_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 6);
        png_byte alpha[6] = {0, 50, 100, 150, 200, 250};
        if (p.transparency) png_set_tRNS(png, info, alpha, 6, nullptr);
    } else if (p.transparency) {
        // Which fields count depends on the colour type: red, green and blue for RGB, gray for
        // grey pictures.
        png_color_16 colour{};
        colour.red = 3, colour.green = 6, colour.blue = 9, colour.gray = 3;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("fuzz seed");
    png_set_text(png, info, &text, 1);
    // Writes the chunks that come before the image data, so the header, palette, transparency and
    // text must all be set by now.
    png_write_info(png, info);
    // With this on, libpng picks out each pass's pixels itself; the loop below therefore hands it
    // the full set of rows seven times.
    if (p.interlaced) png_set_interlace_handling(png);
    const int channels = p.color_type == PNG_COLOR_TYPE_RGB          ? 3
                         : p.color_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : p.color_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
    // One byte per sample, or two at 16 bits: a 5-pixel RGB row takes 15 bytes, or 30 at 16 bits.
    // At 4 bits a row needs just 3 bytes, so the 5 allotted are more than enough.
    std::vector<png_byte> row(size_t(p.width) * channels * (p.bit_depth == 16 ? 2 : 1));
    for (int pass = 0; pass < (p.interlaced ? 7 : 1); ++pass)
        for (int y = 0; y < p.height; ++y) {
            // Palette bytes stay below 6, the number of entries. At 4 bits each byte holds two
            // pixels, so a byte of 5 gives indices 0 and 5, both still valid. Other types take a
            // pattern that wraps at 256: byte 7 of row 0 is 259, stored as 3.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = png_byte(p.color_type == PNG_COLOR_TYPE_PALETTE ? (i + y) % 6
                                                                         : i * 37 + y * 11);
            if (y == 2) row.assign(row.size(), row[0]);  // a row repeating the one above
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Overwrites four bytes in place, highest first, as PNG stores its numbers; s must already reach
// at + 4. 5000 is 0x1388 and becomes 00 00 13 88.
void be32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}

void picture_seeds() {
    const Picture kinds[] = {
        {"palette", PNG_COLOR_TYPE_PALETTE},
        {"palette-transparency", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"rgb", PNG_COLOR_TYPE_RGB},
        {"rgb-transparent-colour", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA},
        {"grey", PNG_COLOR_TYPE_GRAY},
        {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA},
        {"palette-4-bit", PNG_COLOR_TYPE_PALETTE, 4},
        {"rgb-16-bit", PNG_COLOR_TYPE_RGB, 16},
        {"rgb-interlaced", PNG_COLOR_TYPE_RGB, 8, true},
        {"rgb-one-pixel", PNG_COLOR_TYPE_RGB, 8, false, false, 1, 1},
        {"palette-wide", PNG_COLOR_TYPE_PALETTE, 8, false, false, 70, 3},
    };
    for (const Picture& p : kinds) save("png_picture", std::string(p.name) + ".png", png_bytes(p));
    // Index 2 is the plain "rgb" entry, so reordering kinds changes what the broken files are made
    // from. The truncated one loses 20 bytes: the 12 of the IEND chunk and the last 8 of the image
    // data chunk, its checksum among them.
    const std::string rgb = png_bytes(kinds[2]);
    // Broken on purpose: cut short, a bad checksum, a size past the bound, a zero size.
    save("png_picture", "truncated.png", rgb.substr(0, rgb.size() - 20));
    std::string crc = rgb;
    // The signature takes 8 bytes, the IHDR length and type 4 each and its data 13, which puts the
    // checksum at 29. Flipping one bit is sure to make it wrong.
    crc[29] ^= 1;
    save("png_picture", "bad-ihdr-crc.png", crc);
    std::string huge = rgb;
    be32(huge, 16, 5000);
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12. It is
    // computed after the width at 16 is changed, so that a reader gets past the checksum and meets
    // the size itself.
    be32(huge, 29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17)));
    save("png_picture", "beyond-the-bound.png", huge);
    std::string zero = rgb;
    // The height follows the width, at offset 20; the checksum is again renewed afterwards.
    be32(zero, 20, 0);
    be32(zero, 29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(zero.data() + 12), 17)));
    save("png_picture", "zero-height.png", zero);
    save("png_picture", "signature-only.png", rgb.substr(0, 8));
    save("png_picture", "not-a-png.txt", "just some text\n");
}

// ---- words -----------------------------------------------------------------------------------

void words(const char* name, std::vector<std::string> w) {
    std::string bytes;
    // A zero byte goes between words and none after the last, since the target takes a non-empty
    // remainder as the final word. The separator is built with a length because the literal "\0"
    // would append nothing.
    for (size_t i = 0; i < w.size(); ++i) bytes += (i ? std::string(1, '\0') : "") + w[i];
    save("pellick_words", name, bytes);
}

void word_seeds() {
    // The manual's examples, and one of each kind with its values.
    words("manual-question", {"showmessagebox", "Power", "Off now?", "question", "yes-no"});
    words("manual-entry", {"showentry", "Device", "Name of this device:", "panel-1"});
    words("manual-combo", {"showcombobox", "Network", "Choose one:", "wired", "wireless"});
    words("message-long-names",
          {"showmessagebox", "T", "M", "GTK_MESSAGE_WARNING", "GTK_BUTTONS_OK_CANCEL"});
    // By the target's own reading, leading spaces are skipped and the number ends at the first
    // other character, giving 3 and -12.
    words("message-numbers", {"showmessagebox", "T", "M", " 3", "-12abc"});
    words("checkbox", {"showcheckbox", "T", "M", "a", "b|c", ""});
    words("radio", {"showradiobutton", "T", "M", "x", "y"});
    // Read as -1000, 25, 0.25 and 0.5: an exponent, a sign after a space, trailing letters and a
    // missing whole part.
    words("spin", {"showspinbutton", "T", "M", "-1e3", " +2.5E1xyz", "0.25", ".5"});
    // The decimal rule reads "0x10" as 0, stopping at the x, and finds no number in "inf" or
    // "nan", which also give 0. "1e999" is well formed but overflows to infinity.
    words("spin-not-decimal", {"showspinbutton", "T", "M", "0x10", "inf", "nan", "1e999"});
    words("calendar", {"showcalendar", "T", "M", "2024", "13", "-1"});
    words("options", {"--display", ":1", "--name", "x", "--sync", "showentry", "T", "M", "v"});
    // All three words start with a dash, which the target does not accept for a KIND, so the
    // search has to end at argc.
    words("help", {"--gtk-module", "--help", "--version"});
    // An option whose value is absent. When it counts as taking the next word, the target's walk
    // steps from 1 to 3 while argc is 2, the one overshoot its check allows.
    words("option-at-end", {"--class"});
    for (const auto& [name, text] :
         std::vector<std::pair<const char*, const char*>>{{"on", "1\n"},
                                                          {"off", "0\n"},
                                                          {"spaces-sign", "  +7 apples\nrest"},
                                                          {"negative", "-3\n"},
                                                          {"empty", ""},
                                                          {"no-line-end", "255"},
                                                          {"huge", "99999999999999999999999\n"}})
        save("backlight_line", name, text);
    // The target reads each text both as a colour and as a font. "#12345" fails as a colour
    // because five digits do not divide into three equal channels, so black is expected.
    for (const auto& [name, text] :
         std::vector<std::pair<const char*, const char*>>{{"default", "#000000000000"},
                                                          {"short", "#fff"},
                                                          {"named", "white"},
                                                          {"named-spaced", "dark slate gray"},
                                                          {"odd-digits", "#12345"},
                                                          {"font", "Monospace Bold 50"},
                                                          {"not-a-colour", "rgb:1/2/3"}})
        save("colour_names", name, text);
}

}  // namespace

// Anything but one argument ends with status 2 before a file is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-seeds CORPUS-DIR\n");
        return 2;
    }
    // Must come before the seed functions, which write beneath root. Their own order is free, as
    // no two share a target directory.
    root = argv[1];
    bus_seeds();
    picture_seeds();
    word_seeds();
    return 0;
}
