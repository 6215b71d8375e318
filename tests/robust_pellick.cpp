// The dialog tool under AddressSanitizer with argument lists no careful script writes: every
// kind cut short at every length, a thousand items, and texts that are not UTF-8. It must show
// its dialog (or nothing) and end normally, never reading past the argument vector: the
// environment, which follows the vector in memory, starts with a marker that must not appear.
#include <gtest/gtest.h>

#include "rig.hpp"

using namespace rig;

namespace {

struct Kind {
    const char* name;
    std::vector<std::string> full;  // title, text and every value the kind takes
    bool window;
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

const std::string kMarker = "past-the-arguments";

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs pellick with words, closes its window the way a window manager does (when it has one),
// and returns how it ended.
Outcome run_pellick(X& x, const std::vector<std::string>& words, bool window) {
    std::vector<std::string> argv{PELLICK_ASAN_BIN};
    argv.insert(argv.end(), words.begin(), words.end());
    Child child =
        spawn(argv, {{"AAAA_ROBUST_MARKER", kMarker},
                     {"GTK_MODULES", unset_env},
                     {"ASAN_OPTIONS", "halt_on_error=1:detect_leaks=1:print_stacktrace=1"},
                     {"LSAN_OPTIONS", "suppressions=" + source_path("tests/lsan.supp")}});
    if (window) {
        unsigned long w = 0;
        wait_until([&] { return (w = x.mapped_window_of(child.pid())) != 0 || !child.running(); },
                   30000, 10);
        if (w) x.close(w);
    }
    Outcome o;
    o.status = child.wait(30000).value_or(-1);
    o.out = child.out();
    o.err = child.err();
    return o;
}

void expect_clean(const Outcome& o, const std::string& label) {
    EXPECT_EQ(o.status, 0) << label << "\n" << o.err.substr(0, 6000);
    EXPECT_EQ(o.err.find("AddressSanitizer"), std::string::npos) << label << "\n"
                                                                 << o.err.substr(0, 6000);
    EXPECT_EQ(o.err.find("LeakSanitizer"), std::string::npos) << label << "\n"
                                                              << o.err.substr(0, 6000);
    EXPECT_EQ(o.err.find("runtime error"), std::string::npos) << label << "\n"
                                                              << o.err.substr(0, 6000);
    EXPECT_EQ(o.out.find(kMarker), std::string::npos) << label;
    EXPECT_EQ(o.err.find(kMarker), std::string::npos) << label;
}

std::string label_of(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : " ") + ("'" + w + "'");
    return s;
}

class HostilePellick : public ::testing::TestWithParam<Kind> {};

}  // namespace

// The kind with 0, 1, ... of its words, and then with every text word replaced by bytes that
// are not UTF-8 (a lone continuation byte, an overlong slash, a cut-off sequence, a surrogate).
TEST_P(HostilePellick, ShortAndMalformedArgumentsEndCleanly) {
    const Kind& k = GetParam();
    X x;
    for (size_t n = 0; n <= k.full.size(); ++n) {
        std::vector<std::string> words{k.name};
        words.insert(words.end(), k.full.begin(), k.full.begin() + static_cast<long>(n));
        // Without a title or text there is still a window, and a missing value reads as empty.
        expect_clean(run_pellick(x, words, k.window), label_of(words));
    }
    const char* const malformed[] = {"\x80", "a\xc0\xafz", "\xe6\xad", "\xed\xa0\x80", "\xff\xfe"};
    for (size_t position = 0; position < k.full.size(); ++position) {
        std::vector<std::string> words{k.name};
        words.insert(words.end(), k.full.begin(), k.full.end());
        words[position + 1] = malformed[position % 5];
        expect_clean(run_pellick(x, words, k.window), label_of(words));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pellick, HostilePellick,
    ::testing::Values(Kind{"showmessagebox", {"Title", "Text", "question", "yes-no"}, true},
                      Kind{"showentry", {"Title", "Text", "initial"}, true},
                      Kind{"showcombobox", {"Title", "Text", "one", "two"}, true},
                      Kind{"showcheckbox", {"Title", "Text", "one", "two"}, true},
                      Kind{"showradiobutton", {"Title", "Text", "one", "two"}, true},
                      Kind{"showspinbutton", {"Title", "Text", "0", "10", "0.5", "3"}, true},
                      Kind{"showpopupmessage", {"Title", "Text"}, false},
                      Kind{"showcolorselection", {"Title", "Text", "1", "2", "3"}, false},
                      Kind{"showfileselection", {"Title", "Text", "/etc/passwd"}, false},
                      Kind{"showcalendar", {"Title", "Text", "2024", "2", "29"}, false},
                      Kind{"showsomething", {"Title", "Text", "x"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A thousand items, each a long text of its own.
TEST(HostilePellick, AThousandItemsAreAllShown) {
    X x;
    for (const char* kind : {"showcombobox", "showcheckbox", "showradiobutton"}) {
        std::vector<std::string> words{kind, "Many", "Pick:"};
        for (int i = 0; i < 1000; ++i)
            words.push_back("item " + std::to_string(i) + std::string(200, 'x'));
        Outcome o = run_pellick(x, words, true);
        expect_clean(o, kind);
        if (std::string(kind) == "showcombobox") {
            EXPECT_EQ(o.out, "1000\n");
        } else {
            EXPECT_EQ(o.out, "");
        }
    }
}
