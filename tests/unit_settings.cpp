// The settings record and its loader: every compiled-in default, setters that touch only their
// own field, strings the record owns, and the loader that ignores its file.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "Config.hpp"
#include "ConfigLoader.hpp"
#include "unit_capture.hpp"

using quorvel::src::Config;
using quorvel::src::ConfigLoader;

namespace {

// The numeric and boolean settings, read and written through their accessors (bool as int).
struct ValueSetting {
    const char* name;
    int32_t (*get)(const Config&);
    void (*set)(Config&, int32_t);
    int32_t fallback;
};

#define INT_SETTING(name, def)                                                                     \
    ValueSetting {                                                                                 \
#name, [](const Config& c)                                                                 \
                    -> int32_t { return c.get_##name(); }, [](Config & c,                          \
                                                              int32_t v) { c.set_##name(v); }, def \
    }

const ValueSetting kValueSettings[] = {
    INT_SETTING(board_x, 320),
    INT_SETTING(board_y, 0),
    INT_SETTING(board_size, 480),
    INT_SETTING(margin, 38),
    INT_SETTING(image_size, 80),
    INT_SETTING(spacing, 28),
    INT_SETTING(line_inner_width, 8),
    INT_SETTING(line_outer_width, 2),
    INT_SETTING(matrix, 4),
    INT_SETTING(sensitive_radius, 40),
    ValueSetting{"dark", [](const Config& c) -> int32_t { return c.get_dark(); },
                 [](Config& c, int32_t v) { c.set_dark(v != 0); }, 1},
    INT_SETTING(dark_level, 0),
    INT_SETTING(dark_timeout, 10000),
    INT_SETTING(gesture_timeout, 1000),
    INT_SETTING(prompt_label_left, 50),
    INT_SETTING(prompt_label_top, 300),
    INT_SETTING(prompt_label_width, 220),
    INT_SETTING(prompt_label_height, 80),
};
#undef INT_SETTING

struct StringSetting {
    const char* name;
    const char* (*get)(const Config&);
    void (*set)(Config&, const char*);
    const char* fallback;
};

#define STRING_SETTING(name, def)                                                                 \
    StringSetting {                                                                               \
#name,                                                                                    \
            [](const Config& c) { return c.get_##name(); },                                       \
                                                         [](Config & c,                           \
                                                            const char* v) { c.set_##name(v); },  \
                                                                                              def \
    }

const StringSetting kStringSettings[] = {
    STRING_SETTING(line_inner_color, "#000fff000000"),
    STRING_SETTING(line_outer_color, "#ffffff000000"),
    STRING_SETTING(prompt_label_foreground, "#ffffffffffff"),
    STRING_SETTING(prompt_label_background, "#000000000000"),
    STRING_SETTING(prompt_label_font, "微软雅黑 12"),
    STRING_SETTING(prompt_label_image, nullptr),
};
#undef STRING_SETTING

std::string shown(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

// Every setting of c equals the default, except the one named `changed`.
void expect_defaults_except(const Config& c, const std::string& changed) {
    for (const auto& s : kValueSettings)
        if (changed != s.name) {
            EXPECT_EQ(s.get(c), s.fallback) << s.name;
        }
    for (const auto& s : kStringSettings)
        if (changed != s.name) {
            EXPECT_EQ(shown(s.get(c)), shown(s.fallback)) << s.name;
        }
}

}  // namespace

// Every setting starts at its default, and its setter (generated from the same table as the
// field) stores what it is given unchanged, nothing clamped, and only there.
TEST(Config, HoldsTheTwentyFourDefaultsAndWhatEachSetterIsGiven) {
    ASSERT_EQ(std::size(kValueSettings) + std::size(kStringSettings), 24u);
    expect_defaults_except(Config(), "");
    for (const auto& s : kValueSettings) {
        for (int32_t value : {-7, 0, INT32_MAX}) {
            Config config;
            s.set(config, value);
            int32_t expected = std::strcmp(s.name, "dark") == 0 ? value != 0 : value;
            EXPECT_EQ(s.get(config), expected) << s.name << " = " << value;
            expect_defaults_except(config, s.name);
        }
    }
    for (const auto& s : kStringSettings) {
        Config config;
        s.set(config, "not a colour");
        EXPECT_STREQ(s.get(config), "not a colour") << s.name;
        expect_defaults_except(config, s.name);
    }
}

// The stored string is the record's own: the caller's buffer may change or go away, null
// clears, and handing back what the getter lent is safe. The long texts live on the heap, so
// a copy made after the old string was freed reads freed memory (caught under the sanitizer).
TEST(Config, StringSettingsOwnTheirCopy) {
    for (const auto& s : kStringSettings) {
        SCOPED_TRACE(s.name);
        Config config;

        std::string callers = "a caller's text long enough to live on the heap";
        s.set(config, callers.c_str());
        callers.assign(callers.size(), 'x');
        callers.clear();
        callers.shrink_to_fit();
        EXPECT_STREQ(s.get(config), "a caller's text long enough to live on the heap");

        s.set(config, s.get(config));
        EXPECT_STREQ(s.get(config), "a caller's text long enough to live on the heap");

        s.set(config, nullptr);
        EXPECT_EQ(s.get(config), nullptr);
        s.set(config, s.get(config));
        EXPECT_EQ(s.get(config), nullptr);
    }
}

TEST(ConfigLoader, AnyNameGivesANewRecordOfDefaults) {
    std::string dir = g_get_tmp_dir();
    std::string empty = dir + "/unit-config-empty-" + std::to_string(getpid());
    std::string garbage = dir + "/unit-config-garbage-" + std::to_string(getpid());
    g_file_set_contents(empty.c_str(), "", 0, nullptr);
    g_file_set_contents(garbage.c_str(), "board_x = 1\nmatrix=9\n\xff\xfe[", -1, nullptr);

    unit::LogCapture log;
    std::shared_ptr<Config> first;
    for (const std::string& name :
         {std::string("quorvel.config"), std::string(""),
          std::string("/nonexistent/dir/quorvel.config"), empty, garbage, dir}) {
        SCOPED_TRACE(name);
        auto config = ConfigLoader::load_from_file(name.c_str());
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config.use_count(), 1);
        expect_defaults_except(*config, "");
        if (first) {
            EXPECT_NE(config, first);
        }
        first = config;
    }
    EXPECT_TRUE(log.entries().empty());
    g_unlink(empty.c_str());
    g_unlink(garbage.c_str());
    EXPECT_FALSE(g_file_test("quorvel.config", G_FILE_TEST_EXISTS));
}

TEST(ConfigLoader, NullNameWarnsAndGivesNull) {
    unit::LogCapture log;
    EXPECT_EQ(ConfigLoader::load_from_file(nullptr), nullptr);
    EXPECT_EQ(log.criticals(),
              std::vector<std::string>{unit::assertion("load_from_file", "file_name != NULL")});
}
