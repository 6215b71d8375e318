// Every tunable value of the lock window, with its compiled-in default. Nothing is read from
// a file at run time; ConfigLoader hands out records with these defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::src {

// (type, name, default) of the numeric and boolean settings, in declaration order.
#define QUORVEL_CONFIG_VALUES(X)        \
    X(int32_t, board_x, 320)            \
    X(int32_t, board_y, 0)              \
    X(int32_t, board_size, 480)         \
    X(int32_t, margin, 38)              \
    X(int32_t, image_size, 80)          \
    X(int32_t, spacing, 28)             \
    X(int32_t, line_inner_width, 8)     \
    X(int32_t, line_outer_width, 2)     \
    X(int32_t, matrix, 4)               \
    X(int32_t, sensitive_radius, 40)    \
    X(bool, dark, true)                 \
    X(int32_t, dark_level, 0)           \
    X(int32_t, dark_timeout, 10000)     \
    X(int32_t, gesture_timeout, 1000)   \
    X(int32_t, prompt_label_left, 50)   \
    X(int32_t, prompt_label_top, 300)   \
    X(int32_t, prompt_label_width, 220) \
    X(int32_t, prompt_label_height, 80)

// (name, default or nullptr) of the string settings: colours, a font and an image path.
#define QUORVEL_CONFIG_STRINGS(X)               \
    X(line_inner_color, "#000fff000000")        \
    X(line_outer_color, "#ffffff000000")        \
    X(prompt_label_foreground, "#ffffffffffff") \
    X(prompt_label_background, "#000000000000") \
    X(prompt_label_font, "微软雅黑 12")         \
    X(prompt_label_image, nullptr)

class Config {
public:
    Config();

#define QV_VALUE_ACCESSORS(type, name, def)     \
    type get_##name() const { return name##_; } \
    void set_##name(type value) { name##_ = value; }
    QUORVEL_CONFIG_VALUES(QV_VALUE_ACCESSORS)
#undef QV_VALUE_ACCESSORS

    // String getters lend the stored text (null when unset); setters copy (null clears).
#define QV_STRING_ACCESSORS(name, def) \
    const char* get_##name() const;    \
    void set_##name(const char* value);
    QUORVEL_CONFIG_STRINGS(QV_STRING_ACCESSORS)
#undef QV_STRING_ACCESSORS

private:
#define QV_VALUE_FIELD(type, name, def) type name##_ = def;
    QUORVEL_CONFIG_VALUES(QV_VALUE_FIELD)
#undef QV_VALUE_FIELD
#define QV_STRING_FIELD(name, def) std::optional<std::string> name##_;
    QUORVEL_CONFIG_STRINGS(QV_STRING_FIELD)
#undef QV_STRING_FIELD
};

}  // namespace quorvel::src
