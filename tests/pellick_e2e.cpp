// The real pellick on the rig's display: each dialog is found by its title, focused the way a
// window manager focuses it, answered with real key presses (XTest), and judged by what the
// program prints and its exit status. A probe module (pellick_probe.cpp), loaded through
// GTK_MODULES, reports on stderr what the window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "rig.hpp"

namespace {

const std::string pellick_bin = PELLICK_BIN;
const std::string pellick_asan_bin = PELLICK_ASAN_BIN;
const std::string probe_module = PELLICK_PROBE;
const std::string plain_combo_bin = PELLICK_PLAIN_COMBO;
const std::string locales = PELLICK_LOCALES;

struct Options {
    bool probe = true;  // load the probe through GTK_MODULES
    bool asan = false;  // run the AddressSanitizer build
    std::map<std::string, std::string> env;
    std::string program;  // started instead of pellick, with the words as its arguments

    Options& without_probe() {
        probe = false;
        return *this;
    }
    Options& under_asan() {
        asan = true;
        return *this;
    }
    Options& with(const std::string& name, const std::string& value) {
        env[name] = value;
        return *this;
    }
    Options& started_by(const std::string& p) {
        program = p;
        return *this;
    }
};

// One run of pellick with the given words after the program name.
class Pellick {
public:
    explicit Pellick(const std::vector<std::string>& words, Options options = {}) {
        std::vector<std::string> argv{!options.program.empty() ? options.program
                                      : options.asan           ? pellick_asan_bin
                                                               : pellick_bin};
        argv.insert(argv.end(), words.begin(), words.end());
        auto env = options.env;
        env["GTK_MODULES"] = options.probe ? probe_module : rig::unset_env;
        if (options.asan) {
            env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0";
            // The toolkit's objects come from GLib's slice allocator unless told otherwise,
            // which would hide a use after free from the sanitizer.
            env["G_SLICE"] = "always-malloc";
        }
        child_ = rig::spawn(argv, env);
        probing_ = options.probe;
    }

    // Waits for the window titled title and focuses it; false when none appeared.
    bool window(const std::string& title) {
        bool found = rig::wait_until(
            [&] {
                window_ = x_.mapped_client_named(title);
                return window_ != 0 || !child_.running();
            },
            15000, 10);
        if (!found || window_ == 0) return false;
        // The probe reports after the toolkit has mapped the window, so its lines may still come.
        if (probing_ && !child_.wait_for_line("probe: end", 15000)) return false;
        x_.focus(window_);
        return true;
    }

    // Waits until the probe has seen n windows mapped (a popup is a window of its own).
    bool windows_mapped(int n) {
        return rig::wait_until([&] { return child_.count_line("probe: end") >= n; }, 15000, 10);
    }
    void keys(const std::vector<std::string>& chords) {
        for (const auto& c : chords) x_.key(c);
    }
    void close() { x_.close(window_); }
    void destroy() { x_.destroy(window_); }
    rig::Geometry geometry() { return x_.geometry(window_); }
    // The window with a window manager's frame around it.
    rig::Geometry frame() { return x_.geometry(x_.top_level_of(window_)); }
    void click(int x, int y) { x_.click(x, y); }
    std::pair<std::string, std::string> wm_class() { return x_.wm_class(window_); }
    // Where each mapped top-level window of the program is: the dialog and any popup of it (not
    // the toolkit's invisible input window, which it keeps off the screen at -100,-100).
    std::vector<rig::Geometry> mapped_windows() {
        std::vector<rig::Geometry> out;
        for (unsigned long w : x_.windows_of(child_.pid())) {
            if (!x_.viewable(w)) continue;
            auto g = x_.geometry(w);
            if (g.x != -100 || g.y != -100) out.push_back(g);
        }
        return out;
    }

    // Exit status once the program has ended (-1 if it did not end in time).
    int status() { return child_.wait(15000).value_or(-1); }
    bool running() { return child_.running(); }
    std::string out() const { return child_.out(); }
    std::string err() const { return child_.err(); }

    // What the probe reported, without its "probe: " prefix.
    std::vector<std::string> probe() const {
        std::vector<std::string> out;
        for (const auto& line : child_.err_lines())
            if (line.rfind("probe: ", 0) == 0) out.push_back(line.substr(7));
        return out;
    }
    bool probed(const std::string& line) const {
        auto p = probe();
        return std::find(p.begin(), p.end(), line) != p.end();
    }
    // The labels of the window as the probe listed them, in widget order.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& line : probe())
            if (line.rfind("label ", 0) == 0) out.push_back(line.substr(6));
        return out;
    }

private:
    rig::X x_;
    rig::Child child_;
    unsigned long window_ = 0;
    bool probing_ = false;
};

// ---- message boxes -------------------------------------------------------------------------

struct MessageCase {
    std::string name;
    std::string type, buttons;
    std::vector<std::string> keys;
    std::string answer;
    int message_type;
    std::vector<std::string> button_labels;  // in the order the box shows them
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class pellick_message_box : public testing::TestWithParam<MessageCase> {};

TEST_P(pellick_message_box, shows_type_and_buttons_and_prints_the_answer) {
    const auto& c = GetParam();
    Pellick p({"showmessagebox", "Question", "Go on?", c.type, c.buttons});
    ASSERT_TRUE(p.window("Question")) << p.err();
    p.keys(c.keys);
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), c.answer + "\n");
    EXPECT_TRUE(p.probed("message-type " + std::to_string(c.message_type))) << p.err();
    std::vector<std::string> labels{"Go on?"};
    labels.insert(labels.end(), c.button_labels.begin(), c.button_labels.end());
    EXPECT_EQ(p.labels(), labels);
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_message_box,
    testing::Values(
        MessageCase{"Yes", "question", "yes-no", {"alt+y"}, "yes", 2, {"Yes", "No"}},
        MessageCase{"No", "question", "yes-no", {"alt+n"}, "no", 2, {"Yes", "No"}},
        MessageCase{"LongNames",
                    "GTK_MESSAGE_QUESTION",
                    "GTK_BUTTONS_YES_NO",
                    {"alt+n"},
                    "no",
                    2,
                    {"Yes", "No"}},
        MessageCase{"WarningShort", "warning", "ok", {"alt+o"}, "ok", 1, {"OK"}},
        MessageCase{"WarningLong", "GTK_MESSAGE_WARNING", "ok", {"alt+o"}, "ok", 1, {"OK"}},
        MessageCase{"CapitalisedIsNotAName", "Warning", "ok", {"alt+o"}, "ok", 0, {"OK"}},
        MessageCase{"TypeAsNumber", " 3", "ok", {"alt+o"}, "ok", 3, {"OK"}},
        MessageCase{"ButtonsAsNumber", "error", "2", {"alt+c"}, "close", 3, {"Close"}},
        MessageCase{"ButtonsClose", "other", "close", {"alt+c"}, "close", 4, {"Close"}},
        MessageCase{"Cancel", "info", "ok-cancel", {"alt+c"}, "cancel", 0, {"OK", "Cancel"}},
        MessageCase{"CancelOnly", "info", "cancel", {"alt+c"}, "cancel", 0, {"Cancel"}}),
    [](const auto& info) { return info.param.name; });

TEST(pellick_message_box, without_buttons_answers_a_window_manager_close_with_its_code) {
    Pellick p({"showmessagebox", "Notice", "Working", "info", "none"});
    ASSERT_TRUE(p.window("Notice")) << p.err();
    EXPECT_EQ(p.labels(), std::vector<std::string>{"Working"});
    p.close();
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "-4\n");
}

TEST(pellick_message_box, shows_title_and_text_verbatim) {
    const std::string title = "100% <i>done</i> %s";
    const std::string text = "50% <b>sure</b> &amp; %s %n %d\\n";
    Pellick p({"showmessagebox", title, text, "info", "ok"});
    ASSERT_TRUE(p.window(title)) << p.err();
    EXPECT_TRUE(p.probed("window " + title)) << p.err();
    EXPECT_TRUE(p.probed("label " + text)) << p.err();
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "ok\n");
}

// ---- input dialogs ---------------------------------------------------------------------------

struct InputCase {
    std::string name;
    std::vector<std::string> words;  // after the title and the label text
    std::vector<std::string> keys;
    std::string out;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class pellick_input_dialog : public testing::TestWithParam<InputCase> {};

TEST_P(pellick_input_dialog, prints_the_answer_on_ok) {
    const auto& c = GetParam();
    std::vector<std::string> words{c.words.at(0), "Answer me", "Pick:"};
    words.insert(words.end(), c.words.begin() + 1, c.words.end());
    Pellick p(words);
    ASSERT_TRUE(p.window("Answer me")) << p.err();
    EXPECT_EQ(p.labels().at(0), "Pick:");
    p.keys(c.keys);
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_input_dialog,
    testing::Values(
        InputCase{"EntryUntouched", {"showentry", "abc"}, {}, "abc\n"},
        // Enter in the entry is no answer: the text typed after it still reaches the answer.
        InputCase{
            "EntryEditedEnterIsNotOk", {"showentry", "abc"}, {"End", "Return", "d"}, "abcd\n"},
        InputCase{"EntryReplaced", {"showentry", "abc"}, {"ctrl+a", "x", "y"}, "xy\n"},
        InputCase{"ComboChosen", {"showcombobox", "a", "b", "c"}, {"Down", "Down"}, "3\nb\n"},
        InputCase{"ComboNothingChosen", {"showcombobox", "a", "b", "c"}, {}, "3\n"},
        InputCase{"ComboEmptyItemChosen", {"showcombobox", "", "b"}, {"Down"}, "2\n\n"},
        InputCase{"CheckFirstAndLast",
                  {"showcheckbox", "a", "b", "c"},
                  {"space", "Tab", "Tab", "space"},
                  "a|c\n"},
        InputCase{"CheckNone", {"showcheckbox", "a", "b", "c"}, {}, ""},
        InputCase{"CheckLabelWithBar", {"showcheckbox", "a|b", "c"}, {"space"}, "a|b\n"},
        InputCase{"RadioUntouched", {"showradiobutton", "x", "y"}, {}, "x\n"},
        InputCase{"RadioMoved", {"showradiobutton", "x", "y"}, {"Down"}, "y\n"},
        // Every answer is one line: a line break in an item, a label or the text is a space.
        InputCase{"ComboItemWithLineBreak", {"showcombobox", "a\nb", "c"}, {"Down"}, "2\na b\n"},
        InputCase{"CheckLabelsWithLineBreaks",
                  {"showcheckbox", "a\nb", "c\r\nd", "e\n"},
                  {"space", "Tab", "space", "Tab", "space"},
                  "a b|c  d|e \n"},
        InputCase{"RadioLabelWithLineBreak", {"showradiobutton", "x", "y\nz"}, {"Down"}, "y z\n"},
        InputCase{"EntryWithLineBreak", {"showentry", "\nab\rc"}, {}, " ab c\n"},
        InputCase{"SpinUntouched", {"showspinbutton", "0", "10", "1", "5"}, {}, "5.000000\n"},
        InputCase{"SpinClampedAbove", {"showspinbutton", "0", "10", "1", "42"}, {}, "10.000000\n"},
        InputCase{"SpinClampedBelow", {"showspinbutton", "-3", "10", "1", "-7"}, {}, "-3.000000\n"},
        InputCase{
            "SpinStepped", {"showspinbutton", "0", "10", "1", "5"}, {"Up", "Up"}, "7.000000\n"},
        // Typed but not committed with Enter: the number the user sees is the answer.
        InputCase{
            "SpinTyped", {"showspinbutton", "0", "10", "1", "5"}, {"ctrl+a", "8"}, "8.000000\n"},
        // The exact value, not the value rounded to the decimals shown.
        InputCase{"SpinFraction", {"showspinbutton", "0", "10", "1", "2.5"}, {}, "2.500000\n"},
        InputCase{"SpinNumberForms",
                  {"showspinbutton", "-1e3", " +2.5E1xyz", "0.25", ".5"},
                  {"Up"},
                  "0.750000\n"},
        // Leading white space is what the C library skips, the vertical tab included, as for
        // the message box's numbers.
        InputCase{"SpinAfterVerticalTab",
                  {"showspinbutton", "\v0", "\v10", "1", "\v4"},
                  {"Up"},
                  "5.000000\n"},
        // Only decimal numbers: hexadecimal reads as its leading 0 and the range is 0..0.
        InputCase{"SpinNotDecimal",
                  {"showspinbutton", "0x10", "0x20", "1", "0x18"},
                  {"Up"},
                  "0.000000\n"}),
    [](const auto& info) { return info.param.name; });

TEST(pellick_input_dialog, combo_box_prints_the_item_count_before_any_answer) {
    Pellick p({"showcombobox", "Choose", "From:", "a", "b", "c"});
    ASSERT_TRUE(p.window("Choose")) << p.err();
    EXPECT_EQ(p.out(), "3\n");
    EXPECT_TRUE(p.running());
    p.keys({"Down", "alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "3\na\n");
}

// A combo box of a list that is not long is built the plain way: the dialog is, pixel for pixel,
// the one the toolkit's own text combo box makes, with no item chosen and with one chosen.
struct Look {
    rig::Geometry geometry;
    std::vector<rig::Rgb> pixels;
};

// The window's pixels once its drawing has settled (two reads alike, 100 ms apart).
Look look_of(Pellick& p) {
    rig::X x;
    Look look{p.geometry(), {}};
    const auto& g = look.geometry;
    rig::wait_until(
        [&] {
            auto now = x.area(g.x, g.y, g.width, g.height);
            bool settled = now == look.pixels;
            look.pixels = std::move(now);
            return settled;
        },
        5000, 100);
    return look;
}

struct LookCase {
    std::string name;
    std::vector<std::string> items;
};
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class pellick_combo_look : public testing::TestWithParam<LookCase> {};

TEST_P(pellick_combo_look, is_the_plain_text_combo_box) {
    const auto& items = GetParam().items;
    std::vector<std::string> words{"Look", "Pick:"};
    words.insert(words.end(), items.begin(), items.end());
    for (const auto& keys : std::vector<std::vector<std::string>>{{}, {"Down", "Down"}}) {
        Pellick plain(words, Options().started_by(plain_combo_bin));
        ASSERT_TRUE(plain.window("Look")) << plain.err();
        plain.keys(keys);
        Look expected = look_of(plain);
        plain.close();
        ASSERT_EQ(plain.status(), 0);

        std::vector<std::string> ours{"showcombobox"};
        ours.insert(ours.end(), words.begin(), words.end());
        Pellick p(ours);
        ASSERT_TRUE(p.window("Look")) << p.err();
        p.keys(keys);
        Look got = look_of(p);
        EXPECT_EQ(got.geometry.width, expected.geometry.width) << keys.size() << " keys";
        EXPECT_EQ(got.geometry.height, expected.geometry.height) << keys.size() << " keys";
        long differ = 0;
        if (got.pixels.size() == expected.pixels.size())
            for (size_t i = 0; i < got.pixels.size(); ++i)
                differ += got.pixels[i] != expected.pixels[i];
        EXPECT_EQ(differ, 0) << keys.size() << " keys";
        p.close();
        EXPECT_EQ(p.status(), 0);
    }
}

std::vector<std::string> numbered_items(int count) {
    std::vector<std::string> items;
    for (int i = 1; i <= count; ++i) items.push_back("item " + std::to_string(i));
    return items;
}

INSTANTIATE_TEST_SUITE_P(table, pellick_combo_look,
                         testing::Values(LookCase{"Letters", {"a", "b", "c"}},
                                         LookCase{"Words", {"wired", "wireless", "none"}},
                                         LookCase{"LongestShortList", numbered_items(64)}),
                         [](const auto& info) { return info.param.name; });

class pellick_closed_input_dialog : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(pellick_closed_input_dialog, prints_nothing_and_ends_with_zero) {
    std::vector<std::string> words = GetParam();
    Pellick p(words);
    ASSERT_TRUE(p.window("Closed")) << p.err();
    p.close();
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), words[0] == "showcombobox" ? "2\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_closed_input_dialog,
    testing::Values(std::vector<std::string>{"showentry", "Closed", "Text", "abc"},
                    std::vector<std::string>{"showcombobox", "Closed", "Item", "a", "b"},
                    std::vector<std::string>{"showcheckbox", "Closed", "Labels", "a", "b"},
                    std::vector<std::string>{"showradiobutton", "Closed", "Labels", "a", "b"},
                    std::vector<std::string>{"showspinbutton", "Closed", "Number", "0", "10", "1",
                                             "5"}),
    [](const auto& info) { return info.param[0]; });

// A list longer than the screen scrolls inside the dialog: the whole window, its OK button at the
// bottom included, stays on the rig's 800x480 screen, the last item can be reached with the
// keyboard, and OK can be pressed with the pointer. Over 64 items the list is laid out in groups.
struct LongListCase {
    std::string name;
    std::string kind;
    int count;
    std::string key;  // moves to the next item
};
void PrintTo(const LongListCase& c, std::ostream* os) { *os << c.name; }

class pellick_long_list : public testing::TestWithParam<LongListCase> {};

TEST_P(pellick_long_list, stays_on_the_screen_and_answers_with_the_last_item) {
    const auto& c = GetParam();
    std::vector<std::string> words{c.kind, "Long", "Pick:"};
    for (int i = 1; i <= c.count; ++i) words.push_back("item " + std::to_string(i));
    Pellick p(words, Options().without_probe());
    ASSERT_TRUE(p.window("Long")) << p.err();
    auto g = p.geometry();
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.y + g.height, 480);
    EXPECT_GE(g.x, 0);
    EXPECT_LE(g.x + g.width, 800);
    for (int i = 1; i < c.count; ++i) p.keys({c.key});
    if (c.kind == "showcheckbox") p.keys({"space"});
    p.click(g.x + g.width / 2, g.y + g.height - 6);  // OK spans the window's bottom
    EXPECT_EQ(p.status(), 0) << p.err();
    EXPECT_EQ(p.out(), "item " + std::to_string(c.count) + "\n");
}

INSTANTIATE_TEST_SUITE_P(table, pellick_long_list,
                         testing::Values(LongListCase{"Check21", "showcheckbox", 21, "Tab"},
                                         LongListCase{"Radio21", "showradiobutton", 21, "Down"},
                                         LongListCase{"CheckGrouped", "showcheckbox", 150, "Tab"},
                                         LongListCase{"RadioGrouped", "showradiobutton", 150,
                                                      "Down"}),
                         [](const auto& info) { return info.param.name; });

// A long combo box pops up a scrolled list rather than a menu; it is chosen from with the keys
// the same way.
TEST(pellick_long_list, combo_box_pops_up_a_list_to_choose_from) {
    std::vector<std::string> words{"showcombobox", "Long", "Pick:"};
    for (int i = 1; i <= 1000; ++i) words.push_back("item " + std::to_string(i));
    Pellick p(words);
    ASSERT_TRUE(p.window("Long")) << p.err();
    p.keys({"space"});
    ASSERT_TRUE(p.windows_mapped(2)) << p.err();
    p.keys({"Down", "Down", "Down", "Return", "alt+o"});
    EXPECT_EQ(p.status(), 0) << p.err();
    EXPECT_EQ(p.out(), "1000\nitem 4\n");
}

// An item wider than the screen (100 kB) is shown cut short: the dialog and its popup stay on the
// rig's 800x480 screen, OK can be pressed with the pointer, and the answer is the whole item. With
// a few items the popup is a menu, with a long list a scrolled list.
class pellick_wide_item : public testing::TestWithParam<int> {};

TEST_P(pellick_wide_item, stays_on_the_screen_and_answers_the_whole_item) {
    const std::string wide(100000, 'x');
    std::vector<std::string> words{"showcombobox", "Wide", "Pick:", "short", wide};
    for (int i = 1; i <= GetParam(); ++i) words.push_back("item " + std::to_string(i));
    Pellick p(words);
    ASSERT_TRUE(p.window("Wide")) << p.err();
    auto on_screen = [](const rig::Geometry& g) {
        return g.x >= 0 && g.y >= 0 && g.x + g.width <= 800 && g.y + g.height <= 480;
    };
    auto g = p.geometry();
    EXPECT_TRUE(on_screen(g)) << g.x << "," << g.y << " " << g.width << "x" << g.height;
    p.keys({"space"});
    ASSERT_TRUE(p.windows_mapped(2)) << p.err();
    auto windows = p.mapped_windows();
    EXPECT_GE(windows.size(), 2u);
    for (const auto& w : windows)
        EXPECT_TRUE(on_screen(w)) << w.x << "," << w.y << " " << w.width << "x" << w.height;
    p.keys({"Escape"});
    // The popup holds the pointer until it is gone; a click before that would only close it.
    EXPECT_TRUE(rig::wait_until([&] { return p.mapped_windows().size() == 1; }, 5000, 10));
    p.keys({"Down", "Down"});
    p.click(g.x + g.width / 2, g.y + g.height - 6);  // OK spans the window's bottom
    EXPECT_EQ(p.status(), 0) << p.err();
    // Compared whole but not printed whole: a 100 kB message helps nobody.
    const std::string expected = std::to_string(words.size() - 3) + "\n" + wide + "\n";
    EXPECT_TRUE(p.out() == expected) << p.out().size() << " bytes printed, " << expected.size()
                                     << " expected; begins " << p.out().substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(table, pellick_wide_item, testing::Values(0, 100), [](const auto& info) {
    return info.param == 0 ? std::string("Menu") : std::string("List");
});

// Packed in groups, the labels still come in list order, the first radio button still starts
// selected and the group is still one group.
TEST(pellick_long_list, grouped_items_answer_in_list_order) {
    std::vector<std::string> words{"showcheckbox", "Order", "Pick:"};
    for (int i = 1; i <= 130; ++i) words.push_back(std::to_string(i));
    Pellick check(words, Options().without_probe());
    ASSERT_TRUE(check.window("Order")) << check.err();
    // Items 1, 65 (the second group's first) and 130 (the last).
    check.keys({"space"});
    for (int i = 1; i < 65; ++i) check.keys({"Tab"});
    check.keys({"space"});
    for (int i = 65; i < 130; ++i) check.keys({"Tab"});
    check.keys({"space", "alt+o"});
    EXPECT_EQ(check.status(), 0);
    EXPECT_EQ(check.out(), "1|65|130\n");

    words[0] = "showradiobutton";
    Pellick untouched(words, Options().without_probe());
    ASSERT_TRUE(untouched.window("Order")) << untouched.err();
    untouched.keys({"alt+o"});
    EXPECT_EQ(untouched.status(), 0);
    EXPECT_EQ(untouched.out(), "1\n");

    Pellick moved(words, Options().without_probe());
    ASSERT_TRUE(moved.window("Order")) << moved.err();
    for (int i = 1; i < 70; ++i) moved.keys({"Down"});
    moved.keys({"Up", "alt+o"});
    EXPECT_EQ(moved.status(), 0);
    EXPECT_EQ(moved.out(), "69\n");
}

// A long list of radio buttons is one group of the toolkit's (the probe checks that every button
// holds the same list of all of them): one button is selected at any time, the arrow keys move
// the selection in list order across the groups the list is packed in, wrapping at the ends, and
// Tab leaves the list and comes back to the selected button. An answer that names more than one
// button would show a second selected one.
struct RadioCase {
    std::string name;
    std::vector<std::string> keys;
    int answer;
};
void PrintTo(const RadioCase& c, std::ostream* os) { *os << c.name; }

class pellick_radio_group : public testing::TestWithParam<RadioCase> {};

std::vector<std::string> repeated(const std::string& key, int times) {
    return std::vector<std::string>(static_cast<size_t>(times), key);
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST_P(pellick_radio_group, of_many_buttons_behaves_as_one_group) {
    const auto& c = GetParam();
    std::vector<std::string> words{"showradiobutton", "Group", "Pick:"};
    for (int i = 1; i <= 2000; ++i) words.push_back("item " + std::to_string(i));
    Pellick p(words);
    ASSERT_TRUE(p.window("Group")) << p.err();
    EXPECT_TRUE(p.probed("radio-group 2000")) << "not one group of 2000";
    p.keys(c.keys);
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0) << p.err();
    EXPECT_EQ(p.out(), "item " + std::to_string(c.answer) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_radio_group,
    testing::Values(RadioCase{"Untouched", {}, 1}, RadioCase{"UpWrapsToTheLast", {"Up"}, 2000},
                    RadioCase{"LeftWrapsToTheLast", {"Left"}, 2000},
                    RadioCase{"DownWrapsToTheFirst", {"Up", "Down"}, 1},
                    RadioCase{"DownAndUpAcrossGroups", joined({repeated("Down", 65), {"Up"}}), 65},
                    RadioCase{"RightAndLeftAcrossGroups",
                              joined({repeated("Right", 130), {"Left"}}), 130},
                    RadioCase{"TabAwayAndBack", {"Down", "Tab", "shift+Tab", "Down"}, 3},
                    RadioCase{"TabRoundAndBack", {"Down", "Tab", "Tab", "Up"}, 1}),
    [](const auto& info) { return info.param.name; });

// Another client destroys the dialog's window without asking (a window manager's kill of the
// window, xdotool windowclose). The program must notice that the toolkit already took the
// dialog down and never touch it again; under AddressSanitizer a second destruction of the
// freed message box is reported, and the toolkit's own checks print a critical warning.
struct DestroyedCase {
    std::string name;
    std::vector<std::string> words;
    std::string out;
};
void PrintTo(const DestroyedCase& c, std::ostream* os) { *os << c.name; }

class pellick_destroyed_from_outside : public testing::TestWithParam<DestroyedCase> {};

TEST_P(pellick_destroyed_from_outside, ends_cleanly_with_the_usual_answer) {
    const auto& c = GetParam();
    Pellick p(c.words, Options().under_asan());
    ASSERT_TRUE(p.window("Gone")) << p.err();
    p.destroy();
    EXPECT_EQ(p.status(), 0) << p.err();
    EXPECT_EQ(p.out(), c.out);
    EXPECT_EQ(p.err().find("AddressSanitizer"), std::string::npos) << p.err();
    EXPECT_EQ(p.err().find("CRITICAL"), std::string::npos) << p.err();
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_destroyed_from_outside,
    testing::Values(
        DestroyedCase{
            "MessageBox", {"showmessagebox", "Gone", "M", "question", "yes-no"}, "none\n"},
        DestroyedCase{
            "MessageBoxNoButtons", {"showmessagebox", "Gone", "M", "info", "none"}, "none\n"},
        DestroyedCase{"Entry", {"showentry", "Gone", "Text", "abc"}, ""},
        DestroyedCase{"Combo", {"showcombobox", "Gone", "Item", "a", "b"}, "2\n"},
        DestroyedCase{"Check", {"showcheckbox", "Gone", "Labels", "a", "b"}, ""},
        DestroyedCase{"Radio", {"showradiobutton", "Gone", "Labels", "a", "b"}, ""},
        DestroyedCase{"Spin", {"showspinbutton", "Gone", "Number", "0", "10", "1", "5"}, ""}),
    [](const auto& info) { return info.param.name; });

// ---- texts too large for the screen ----------------------------------------------------------

// A window manager of the test's own on the rig's display, started before the dialog and ended
// by its process id with the test.
class WindowManager {
public:
    explicit WindowManager(const std::string& name) {
        if (name == "openbox") child_ = rig::spawn({"openbox", "--sm-disable"});
        if (name == "matchbox")
            child_ = rig::spawn({"matchbox-window-manager", "-use_titlebar", "yes"});
        rig::X x;
        ready_ = rig::wait_until([&] { return x.window_manager_running() || !child_.running(); },
                                 15000, 10) &&
                 child_.running();
    }
    bool ready() const { return ready_; }
    std::string err() const { return child_.err(); }

private:
    rig::Child child_;
    bool ready_ = false;
};

std::string paragraph(size_t length) {
    std::string text;
    while (text.size() < length)
        text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
    return text.substr(0, length);
}

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "\n" : "") + ("line " + std::to_string(i));
    return text;
}

// A text of any width or height, under no window manager, openbox and matchbox (which makes a
// normal window as large as the screen and gives the dialog only that much): the dialog and its
// frame stay on the 800x480 screen, the text is shown unchanged and not as markup, and the
// answer button is pressed with the pointer where it is: OK spans the bottom of an input dialog,
// a message box's OK is its bottom right corner. Without wrapping, a line of 120 characters made
// a dialog 956 pixels wide, 5,000 characters one wider than 32,767 pixels, which openbox's frame
// could not take (the program ended); without scrolling 500 lines made one 8,557 pixels tall.
struct FitCase {
    std::string name;
    std::string kind;
    std::string text;
    std::vector<std::string> values;
    std::string out;  // after the click on OK
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

const std::string wide_text = paragraph(120);
const std::string long_paragraph = paragraph(5000);
const std::string long_word(5000, 'x');
const std::string tall_text = numbered_lines(500);

const FitCase fit_cases[] = {
    {"EntryWide", "showentry", wide_text, {"abc"}, "abc\n"},
    {"EntryParagraph", "showentry", long_paragraph, {"abc"}, "abc\n"},
    {"EntryOneLongWord", "showentry", long_word, {"abc"}, "abc\n"},
    {"EntryTall", "showentry", tall_text, {"abc"}, "abc\n"},
    {"ComboParagraph", "showcombobox", long_paragraph, {"a", "b"}, "2\n"},
    {"ComboTall", "showcombobox", tall_text, {"a", "b"}, "2\n"},
    {"CheckParagraph", "showcheckbox", long_paragraph, {"a", "b"}, ""},
    {"CheckTall", "showcheckbox", tall_text, {"a", "b"}, ""},
    {"CheckTallWithTallList", "showcheckbox", tall_text, numbered_items(200), ""},
    {"RadioParagraph", "showradiobutton", long_paragraph, {"a", "b"}, "a\n"},
    {"RadioTall", "showradiobutton", tall_text, {"a", "b"}, "a\n"},
    {"RadioTallWithTallList", "showradiobutton", tall_text, numbered_items(200), "item 1\n"},
    {"SpinParagraph", "showspinbutton", long_paragraph, {"0", "10", "1", "5"}, "5.000000\n"},
    {"SpinTall", "showspinbutton", tall_text, {"0", "10", "1", "5"}, "5.000000\n"},
    {"MessageBoxParagraph", "showmessagebox", long_paragraph, {"info", "ok"}, "ok\n"},
    {"MessageBoxOneLongWord", "showmessagebox", long_word, {"info", "ok"}, "ok\n"},
    {"MessageBoxTall", "showmessagebox", tall_text, {"question", "ok"}, "ok\n"},
};

class pellick_fits_the_screen : public testing::TestWithParam<std::tuple<std::string, FitCase>> {};

TEST_P(pellick_fits_the_screen, with_any_text_and_answers_through_ok) {
    const auto& [manager, c] = GetParam();
    std::optional<WindowManager> wm;
    if (manager != "none") {
        wm.emplace(manager);
        ASSERT_TRUE(wm->ready()) << manager << " did not start: " << wm->err();
    }
    std::vector<std::string> words{c.kind, "Fit", c.text};
    words.insert(words.end(), c.values.begin(), c.values.end());
    // The probe's lines would be one per line of a tall text: it checks the text in one line.
    bool one_line = c.text.find('\n') == std::string::npos;
    Pellick p(words, one_line ? Options() : Options().without_probe());
    ASSERT_TRUE(p.window("Fit")) << p.err();
    if (one_line) {
        EXPECT_TRUE(p.probed("label " + c.text)) << "the text was changed";
    }
    auto on_screen = [](const rig::Geometry& g) {
        return g.x >= 0 && g.y >= 0 && g.x + g.width <= 800 && g.y + g.height <= 480;
    };
    // A window manager may still move and resize the window, and the toolkit lay it out anew.
    rig::Geometry g;
    rig::wait_until(
        [&] {
            auto now = p.geometry();
            bool same =
                now.x == g.x && now.y == g.y && now.width == g.width && now.height == g.height;
            g = now;
            return same;
        },
        5000, 200);
    look_of(p);
    auto f = p.frame();
    EXPECT_TRUE(on_screen(g)) << g.x << "," << g.y << " " << g.width << "x" << g.height;
    EXPECT_TRUE(on_screen(f)) << "frame " << f.x << "," << f.y << " " << f.width << "x" << f.height;
    auto inside = [](int position, int low, int high) {
        return std::clamp(position, low, high - 1);
    };
    if (c.kind == "showmessagebox")
        p.click(inside(g.x + g.width - 20, 0, 800), inside(g.y + g.height - 20, 0, 480));
    else
        p.click(inside(g.x + g.width / 2, 0, 800), inside(g.y + g.height - 6, 0, 480));
    EXPECT_EQ(p.status(), 0) << p.err();
    EXPECT_EQ(p.out(), c.out);
}

INSTANTIATE_TEST_SUITE_P(table, pellick_fits_the_screen,
                         testing::Combine(testing::Values("none", "openbox", "matchbox"),
                                          testing::ValuesIn(fit_cases)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

// A long title is the window manager's to cut: it never sizes the window.
TEST(pellick_fits_the_screen, with_a_long_title_under_openbox) {
    WindowManager wm("openbox");
    ASSERT_TRUE(wm.ready()) << wm.err();
    const std::string title = paragraph(100000);
    for (const auto& kind : {"showmessagebox", "showentry"}) {
        Pellick p({kind, title, "Text", kind == std::string("showentry") ? "abc" : "info", "ok"},
                  Options().without_probe());
        ASSERT_TRUE(p.window(title)) << p.err();
        auto f = p.frame();
        EXPECT_LE(f.x + f.width, 800) << kind;
        EXPECT_LE(f.y + f.height, 480) << kind;
        p.keys({"alt+o"});
        EXPECT_EQ(p.status(), 0) << kind << p.err();
    }
}

// A text that fits is shown in one piece as before: no scroll bar, no wrapping.
TEST(pellick_fits_the_screen, leaves_a_text_that_fits_as_it_is) {
    const std::string medium = paragraph(90);
    Pellick p({"showentry", "Fits", medium, "abc"});
    ASSERT_TRUE(p.window("Fits")) << p.err();
    Pellick plain({"Fits", medium}, Options().started_by(plain_combo_bin));
    ASSERT_TRUE(plain.window("Fits")) << plain.err();
    // The entry and the empty combo box are about as wide; the text decides the width.
    EXPECT_EQ(p.geometry().width, plain.geometry().width);
    EXPECT_GT(p.geometry().width, 600);
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
}

// ---- Escape ------------------------------------------------------------------------------------

// Escape is the window manager's close: an input dialog prints nothing (the combo box's count
// has been printed) and ends with 0, a message box answers -4 whatever its buttons. The key
// goes to the widget that has the focus when the dialog opens.
struct EscapeCase {
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> keys;  // before the Escape
    std::string out;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class pellick_escape : public testing::TestWithParam<EscapeCase> {};

TEST_P(pellick_escape, closes_as_the_window_manager_does) {
    const auto& c = GetParam();
    Pellick p(c.words);
    ASSERT_TRUE(p.window("Escape")) << p.err();
    p.keys(c.keys);
    p.keys({"Escape"});
    EXPECT_EQ(p.status(), 0) << p.err();
    EXPECT_EQ(p.out(), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_escape,
    testing::Values(
        EscapeCase{"Entry", {"showentry", "Escape", "Name:", "abc"}, {}, ""},
        EscapeCase{"EntryEdited", {"showentry", "Escape", "Name:", "abc"}, {"x", "y"}, ""},
        EscapeCase{"Combo", {"showcombobox", "Escape", "Pick:", "a", "b"}, {}, "2\n"},
        EscapeCase{"ComboChosen", {"showcombobox", "Escape", "Pick:", "a", "b"}, {"Down"}, "2\n"},
        // The open popup takes the first Escape, the dialog the second.
        EscapeCase{"ComboPopupFirst",
                   {"showcombobox", "Escape", "Pick:", "a", "b"},
                   {"space", "Escape"},
                   "2\n"},
        EscapeCase{"Check", {"showcheckbox", "Escape", "Pick:", "a", "b"}, {"space"}, ""},
        EscapeCase{"Radio", {"showradiobutton", "Escape", "Pick:", "a", "b"}, {"Down"}, ""},
        EscapeCase{"Spin", {"showspinbutton", "Escape", "Level:", "0", "10", "1", "5"}, {"Up"}, ""},
        EscapeCase{"SpinTyped",
                   {"showspinbutton", "Escape", "Level:", "0", "10", "1", "5"},
                   {"ctrl+a", "8"},
                   ""},
        EscapeCase{"MessageBoxNoButtons",
                   {"showmessagebox", "Escape", "Working", "info", "none"},
                   {},
                   "-4\n"},
        EscapeCase{"MessageBoxYesNo",
                   {"showmessagebox", "Escape", "Go on?", "question", "yes-no"},
                   {},
                   "-4\n"}),
    [](const auto& info) { return info.param.name; });

// ---- answers that cannot be written ----------------------------------------------------------

// Standard output closed, a full disk, a pipe whose reader has gone: the answer never reaches
// the script, so the program ends with 1 and says why on stderr, never with the 0 of an answer
// or a close. A close prints nothing, so it fails only where something was to be written (the
// combo box's count).
struct LostCase {
    std::string name;
    std::string output;  // "closed", "full" or "no-reader"
    std::vector<std::string> words;
    bool close;  // closed through the window manager instead of OK
    int status;
};
void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

class pellick_lost_answer : public testing::TestWithParam<LostCase> {};

TEST_P(pellick_lost_answer, ends_with_a_failure) {
    const auto& c = GetParam();
    std::vector<std::string> argv;
    if (c.output == "closed") argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-"};
    if (c.output == "full") argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    // A pipe whose reading end is closed before the program starts, SIGPIPE as a shell leaves it.
    if (c.output == "no-reader")
        argv = {"perl", "-e",
                "pipe(R, W) or die; close R; open(STDOUT, '>&', \\*W) or die; close W;"
                " $SIG{PIPE} = 'DEFAULT'; exec @ARGV or die"};
    argv.push_back(pellick_bin);
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    Pellick p({argv.begin() + 1, argv.end()}, Options().without_probe().started_by(argv[0]));
    ASSERT_TRUE(p.window("Lost")) << p.err();
    if (c.close)
        p.close();
    else
        p.keys({"alt+o"});
    EXPECT_EQ(p.status(), c.status) << p.err();
    EXPECT_EQ(p.err().find("pellick: write error: ") != std::string::npos, c.status == 1)
        << p.err();
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_lost_answer,
    testing::Values(
        LostCase{"EntryClosed", "closed", {"showentry", "Lost", "Name:", "abc"}, false, 1},
        LostCase{"EntryFull", "full", {"showentry", "Lost", "Name:", "abc"}, false, 1},
        LostCase{"EntryNoReader", "no-reader", {"showentry", "Lost", "Name:", "abc"}, false, 1},
        LostCase{
            "MessageBoxClosed", "closed", {"showmessagebox", "Lost", "M", "info", "ok"}, false, 1},
        LostCase{"MessageBoxFull", "full", {"showmessagebox", "Lost", "M", "info", "ok"}, false, 1},
        LostCase{"MessageBoxNoReader",
                 "no-reader",
                 {"showmessagebox", "Lost", "M", "info", "ok"},
                 false,
                 1},
        LostCase{"SpinFull", "full", {"showspinbutton", "Lost", "N", "0", "9", "1", "3"}, false, 1},
        LostCase{
            "RadioNoReader", "no-reader", {"showradiobutton", "Lost", "P", "a", "b"}, false, 1},
        LostCase{"ComboCountFull", "full", {"showcombobox", "Lost", "P", "a", "b"}, true, 1},
        LostCase{"ComboCountNoReader", "no-reader", {"showcombobox", "Lost", "P", "a"}, true, 1},
        // Nothing to write: a close is a close.
        LostCase{"EntryClosedByTheUser", "full", {"showentry", "Lost", "Name:", "abc"}, true, 0},
        LostCase{"CheckNoneChecked", "closed", {"showcheckbox", "Lost", "P", "a"}, false, 0}),
    [](const auto& info) { return info.param.name; });

// ---- the toolkit's limits ----------------------------------------------------------------------

// The entry holds at most 65,534 bytes of text: a longer initial text is cut there, at a whole
// character, and the answer is what the entry holds.
TEST(pellick_input_dialog, entry_holds_at_most_65534_bytes) {
    std::string two_bytes;
    for (int i = 0; i < 40000; ++i) two_bytes += "\u00e9";
    for (const auto& [initial, kept] : {std::pair{std::string(70000, 'x'), std::string(65534, 'x')},
                                        std::pair{two_bytes, two_bytes.substr(0, 65534)}}) {
        Pellick p({"showentry", "Long", "Text:", initial}, Options().without_probe());
        ASSERT_TRUE(p.window("Long")) << p.err();
        p.keys({"alt+o"});
        EXPECT_EQ(p.status(), 0);
        EXPECT_TRUE(p.out() == kept + "\n") << p.out().size() << " bytes";
    }
}

// ---- kinds that show nothing -----------------------------------------------------------------

struct SilentCase {
    std::string name;
    std::vector<std::string> words;
    int status;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class pellick_no_window : public testing::TestWithParam<SilentCase> {};

TEST_P(pellick_no_window, prints_nothing_and_ends_with_its_status) {
    const auto& c = GetParam();
    Pellick p(c.words);
    EXPECT_EQ(p.status(), c.status);
    EXPECT_EQ(p.out(), "");
    EXPECT_TRUE(p.probed("loaded")) << "the toolkit was not initialised: " << p.err();
    EXPECT_FALSE(p.probed("end")) << "a window was shown: " << p.err();
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_no_window,
    testing::Values(
        SilentCase{"NoKind", {}, 255},
        SilentCase{"OnlyToolkitOptions", {"--sync", "--name", "x"}, 255},
        SilentCase{"UnknownKind", {"showsomething", "T", "M", "info", "ok"}, 0},
        SilentCase{"KindsCompareExactly", {"ShowMessageBox", "T", "M", "info", "ok"}, 0},
        SilentCase{"PopupMessage", {"showpopupmessage", "T", "M"}, 0},
        SilentCase{"ColorSelection", {"showcolorselection", "T", "M", "1", "2", "3"}, 0},
        SilentCase{"FileSelection", {"showfileselection", "T", "M", "/etc/passwd"}, 0},
        SilentCase{"Calendar", {"showcalendar", "T", "M", "2024", "2", "29"}, 0}),
    [](const auto& info) { return info.param.name; });

// ---- help, version and the usage line -------------------------------------------------------

struct HelpCase {
    std::string name;
    std::vector<std::string> words;
    int status;
    std::string out;  // the whole output, or its first line when it ends in "..."
    std::string err;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class pellick_help : public testing::TestWithParam<HelpCase> {};

// Help and version need no display: they are asked for with the display variable removed.
TEST_P(pellick_help, prints_on_the_right_stream_and_ends_with_its_status) {
    const auto& c = GetParam();
    bool display = c.status == 255;  // the toolkit is initialised before the missing kind shows
    Pellick p(c.words, Options().without_probe().with(
                           "DISPLAY", display ? std::getenv("DISPLAY") : rig::unset_env));
    EXPECT_EQ(p.status(), c.status) << p.err();
    if (c.out.size() > 3 && c.out.compare(c.out.size() - 3, 3, "...") == 0) {
        auto out = rig::lines(p.out());
        ASSERT_GT(out.size(), 10u) << p.out();
        EXPECT_EQ(out[0] + "...", c.out);
        EXPECT_NE(p.out().find("showradiobutton TITLE TEXT LABEL..."), std::string::npos);
        EXPECT_NE(p.out().find("--version"), std::string::npos);
    } else {
        EXPECT_EQ(p.out(), c.out);
    }
    EXPECT_EQ(p.err(), c.err);
}

const std::string usage = "Usage: pellick [TOOLKIT-OPTION...] KIND TITLE TEXT [VALUE...]";
const std::string version = std::string("pellick ") + PELLICK_VERSION + "\n";

INSTANTIATE_TEST_SUITE_P(
    table, pellick_help,
    testing::Values(
        HelpCase{"Help", {"--help"}, 0, usage + "...", ""},
        HelpCase{"Version", {"--version"}, 0, version, ""},
        HelpCase{"AfterToolkitOptions", {"--name", "x", "--sync", "--version"}, 0, version, ""},
        HelpCase{"BeforeAKind", {"--help", "showentry", "T", "M", "v"}, 0, usage + "...", ""},
        HelpCase{"FirstOneWins", {"--version", "--help"}, 0, version, ""},
        HelpCase{"NoKindUsageOnStderr", {}, 255, "", usage + "\n"},
        // The value of a two-word option is a name, not a request for help.
        HelpCase{"OptionValue", {"--name", "--help"}, 255, "", usage + "\n"}),
    [](const auto& info) { return info.param.name; });

// After the kind, --help and --version are the dialog's texts like any other word.
TEST(pellick_help, after_the_kind_is_data) {
    Pellick p({"showentry", "--help", "--version", "--help"});
    ASSERT_TRUE(p.window("--help")) << p.err();
    EXPECT_TRUE(p.probed("label --version")) << p.err();
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "--help\n");
}

// ---- the toolkit's options and the dialog's data -------------------------------------------

TEST(pellick_data, a_module_option_as_title_is_shown_and_loads_nothing) {
    const std::string title = "--gtk-module=" + probe_module;
    Pellick p({"showmessagebox", title, "--gtk-module", probe_module, "ok"},
              Options().without_probe());
    ASSERT_TRUE(p.window(title)) << p.err();
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "ok\n");
    EXPECT_TRUE(p.probe().empty()) << p.err();
}

TEST(pellick_data, toolkit_options_as_texts_are_shown) {
    Pellick p({"showentry", "--name", "x", "--display=:99"});
    ASSERT_TRUE(p.window("--name")) << p.err();
    EXPECT_TRUE(p.probed("label x")) << p.err();
    EXPECT_TRUE(p.probed("entry --display=:99")) << p.err();
    EXPECT_EQ(p.wm_class().first, "pellick");
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "--display=:99\n");
}

TEST(pellick_data, toolkit_options_as_items_are_items) {
    Pellick p(
        {"showcombobox", "Options", "--class", "--sync", "--g-fatal-warnings", "--screen", "1"});
    ASSERT_TRUE(p.window("Options")) << p.err();
    EXPECT_EQ(p.out(), "4\n");
    p.keys({"Down", "Down", "Down", "alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "4\n--screen\n");
}

struct ToolkitCase {
    std::string name;
    std::vector<std::string> options;
    std::string wm_name, wm_class;
};
void PrintTo(const ToolkitCase& c, std::ostream* os) { *os << c.name; }

class pellick_toolkit_options : public testing::TestWithParam<ToolkitCase> {};

TEST_P(pellick_toolkit_options, before_the_kind_reach_the_toolkit) {
    const auto& c = GetParam();
    std::vector<std::string> words;
    for (const auto& o : c.options) words.push_back(o == "DISPLAY" ? std::getenv("DISPLAY") : o);
    words.insert(words.end(), {"showentry", "Configured", "Name:", "v"});
    Pellick p(words);
    ASSERT_TRUE(p.window("Configured")) << p.err();
    EXPECT_EQ(p.wm_class(), std::make_pair(c.wm_name, c.wm_class));
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "v\n");
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_toolkit_options,
    testing::Values(
        ToolkitCase{"None", {}, "pellick", "Pellick"},
        ToolkitCase{"OneWord", {"--name=nm", "--class=Cl"}, "nm", "Cl"},
        ToolkitCase{"TwoWords", {"--name", "nm", "--class", "Cl"}, "nm", "Cl"},
        ToolkitCase{
            "DisplayTwoWords", {"--display", "DISPLAY", "--sync", "--name", "nm"}, "nm", "Pellick"},
        ToolkitCase{
            "UnknownOptionsStayOut", {"-x", "--frobnicate", "--name", "nm"}, "nm", "Pellick"}),
    [](const auto& info) { return info.param.name; });

TEST(pellick_toolkit_options, a_module_option_before_the_kind_loads_the_module) {
    Pellick p({"--gtk-module=" + probe_module, "showentry", "Module", "Text:", "v"},
              Options().without_probe());
    ASSERT_TRUE(p.window("Module")) << p.err();
    EXPECT_TRUE(p.probed("loaded")) << p.err();
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "v\n");
}

// ---- numbers under a decimal-comma locale ----------------------------------------------------

struct LocaleCase {
    std::string name;
    std::vector<std::string> numbers;
    std::string shown;
    std::vector<std::string> keys;
    std::string out;
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class pellick_decimal_comma : public testing::TestWithParam<LocaleCase> {};

TEST_P(pellick_decimal_comma, spin_button_reads_and_prints_the_c_format) {
    const auto& c = GetParam();
    std::vector<std::string> words{"showspinbutton", "Amount", "How much:"};
    words.insert(words.end(), c.numbers.begin(), c.numbers.end());
    Pellick p(words, Options()
                         .with("LOCPATH", locales)
                         .with("LC_ALL", "de_DE.UTF-8")
                         .with("LANG", "de_DE.UTF-8"));
    ASSERT_TRUE(p.window("Amount")) << p.err();
    // The user sees the number in the user's own format: proof that the locale is in force.
    EXPECT_TRUE(p.probed("entry " + c.shown)) << p.err();
    p.keys(c.keys);
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_decimal_comma,
    testing::Values(LocaleCase{"Untouched", {"0", "10", "0.5", "0.5"}, "0,5", {}, "0.500000\n"},
                    LocaleCase{"Stepped", {"0", "10", "0.5", "0.5"}, "0,5", {"Up"}, "1.000000\n"},
                    LocaleCase{"Whole", {"0", "10", "1", "5"}, "5", {}, "5.000000\n"},
                    // A typed number is the user's, in the user's format.
                    LocaleCase{"Typed",
                               {"0", "10", "0.25", "1.5"},
                               "1,5",
                               {"ctrl+a", "2", "comma", "2", "5"},
                               "2.250000\n"}),
    [](const auto& info) { return info.param.name; });

// ---- standard files ------------------------------------------------------------------------

// With stderr closed, the display connection would take its descriptor, and the toolkit's
// warning about the unknown message type would be written into the X connection.
TEST(pellick_standard_files, closed_stderr_does_not_become_the_display_connection) {
    Pellick p({"-c", "exec 2>&- \"$0\" \"$@\"", pellick_bin, "showmessagebox", "Closed stderr", "M",
               "99", "ok"},
              Options().without_probe().started_by("/bin/sh"));
    ASSERT_TRUE(p.window("Closed stderr")) << p.err();
    p.keys({"alt+o"});
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.out(), "ok\n");
}

// ---- too few arguments -----------------------------------------------------------------------

// Every missing argument reads as an empty one. Run under AddressSanitizer, with a marker at the
// start of the environment: a read past the argument vector would show it (or be reported).
struct MissingCase {
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> probe;  // expected window report, empty for kinds without a window
    bool close;                      // answer through the window manager instead of OK
    std::string out;
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class pellick_missing_arguments : public testing::TestWithParam<MissingCase> {};

TEST_P(pellick_missing_arguments, read_as_empty) {
    const auto& c = GetParam();
    Pellick p(c.words, Options().under_asan().with("AAAA_PELLICK_MARKER", "past-the-arguments"));
    if (!c.probe.empty()) {
        ASSERT_TRUE(p.window("")) << p.err();
        if (c.close)
            p.close();
        else
            p.keys({"alt+o"});
    }
    EXPECT_EQ(p.status(), 0) << p.err();
    EXPECT_EQ(p.out(), c.out);
    EXPECT_EQ(p.err().find("AddressSanitizer"), std::string::npos) << p.err();
    EXPECT_EQ(p.err().find("past-the-arguments"), std::string::npos) << p.err();
    auto probe = p.probe();
    probe.erase(probe.begin());  // "loaded"
    EXPECT_EQ(probe, c.probe);
}

INSTANTIATE_TEST_SUITE_P(
    table, pellick_missing_arguments,
    testing::Values(
        MissingCase{"MessageBoxKindOnly",
                    {"showmessagebox"},
                    {"window ", "message-type 0", "label ", "end"},
                    true,
                    "-4\n"},
        MissingCase{"MessageBoxNoButtons",
                    {"showmessagebox", "", "Text", "question"},
                    {"window ", "message-type 2", "label Text", "end"},
                    true,
                    "-4\n"},
        MissingCase{"EntryKindOnly",
                    {"showentry"},
                    {"window ", "label ", "entry ", "label OK", "end"},
                    false,
                    "\n"},
        MissingCase{"EntryNoInitialText",
                    {"showentry", "", "Name:"},
                    {"window ", "label Name:", "entry ", "label OK", "end"},
                    false,
                    "\n"},
        MissingCase{"ComboKindOnly",
                    {"showcombobox"},
                    {"window ", "label ", "label OK", "end"},
                    false,
                    "0\n"},
        MissingCase{
            "CheckKindOnly", {"showcheckbox"}, {"window ", "label ", "label OK", "end"}, false, ""},
        MissingCase{"RadioKindOnly",
                    {"showradiobutton"},
                    {"window ", "label ", "label OK", "end"},
                    false,
                    ""},
        MissingCase{"SpinKindOnly",
                    {"showspinbutton"},
                    {"window ", "label ", "entry 0", "label OK", "end"},
                    false,
                    "0.000000\n"},
        MissingCase{"SpinNoStepNoValue",
                    {"showspinbutton", "", "", "2", "9"},
                    {"window ", "label ", "entry 2", "label OK", "end"},
                    false,
                    "2.000000\n"},
        MissingCase{"PopupKindOnly", {"showpopupmessage"}, {}, false, ""},
        MissingCase{"ColorKindOnly", {"showcolorselection", "T"}, {}, false, ""},
        MissingCase{"FileKindOnly", {"showfileselection"}, {}, false, ""},
        MissingCase{"CalendarKindOnly", {"showcalendar", "T", "M", "1"}, {}, false, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
