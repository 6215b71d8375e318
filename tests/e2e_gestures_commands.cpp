// The five built-in gestures drawn with real pointer input on the real lock screen: what each
// prints, what it starts, what it shows while its prompt is held, and what becomes of the
// window and the process afterwards; and a sleep whose outside program is missing.
#include "e2e_gestures.hpp"

using namespace gestures;

namespace {

enum class After { Stays, Hides, Exits };

struct BuiltIn {
    const char* name;
    Points cells;
    // The command's lines after the release; "@" stands for the outside program's path.
    std::vector<std::string> lines;
    const char* word;  // what the outside program is started with, or null
    After after;
};

std::ostream& operator<<(std::ostream& os, const BuiltIn& c) { return os << c.name; }

const std::string kNoPrompt = "CRITICAL: display_prompt: assertion 'prompt != NULL' failed";
const std::string kNoExec = "CRITICAL: execute: assertion 'exec != NULL' failed";

const BuiltIn kBuiltIns[] = {
    {"hide",
     {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
     {kNoPrompt, kNoExec, "hiding...", "stop dark timeout."},
     nullptr,
     After::Hides},
    {"exit",
     {{0, 3}, {1, 2}, {2, 1}, {3, 0}},
     {kNoPrompt, kNoExec, "quit..."},
     nullptr,
     After::Exits},
    {"showdesktop",
     {{3, 0}, {3, 1}, {3, 2}, {3, 3}},
     {kNoPrompt, "execute: @ showdesktop", "hiding...", "stop dark timeout."},
     "showdesktop",
     After::Hides},
    {"sleep",
     {{1, 1}, {2, 1}, {2, 2}, {1, 2}},
     {"prompt: 正在待机...", "execute: @ sleep", "sleep: 2000", "prompt: "},
     "sleep",
     After::Stays},
    {"shutdown",
     {{0, 0}, {1, 1}, {2, 1}, {3, 0}},
     {"prompt: 正在关机...", "execute: @ shutdown", "sleep: 2000", "prompt: "},
     "shutdown",
     After::Stays},
};

std::vector<std::string> with_program(std::vector<std::string> lines, const std::string& program) {
    for (auto& line : lines) {
        auto at = line.find('@');
        if (at != std::string::npos) line.replace(at, 1, program);
    }
    return lines;
}

// The hold of a prompt: seen on screen while the lock screen sleeps, for the whole two seconds
// (the sleep line is printed just before the hold begins, the clearing line just after).
void expect_prompt_held(LockScreen& lock, X& x, const std::string& hold_line,
                        const std::string& shot = {}) {
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& line : lock.child().err_lines())
                if (line.find(hold_line) != std::string::npos) return true;
            return false;
        },
        10000))
        << lock.child().err();
    auto held_since = Clock::now();
    EXPECT_GT(prompt_text_pixels(x), 100) << "the prompt is not on the screen during the hold";
    if (!shot.empty() && shots_dir()) x.screenshot(std::string(shots_dir()) + "/" + shot);
    ASSERT_TRUE(lock.child().wait_for_line("prompt: ", 10000)) << lock.child().err();
    EXPECT_GE(ms_since(held_since), 1500) << "the prompt was cleared before its hold ended";
    ASSERT_TRUE(handled_so_far(lock, x));
    EXPECT_TRUE(wait_until([&] { return prompt_text_pixels(x) == 0; }, 3000))
        << "the prompt stays on the screen after its hold";
}

class BuiltInGesture : public ::testing::TestWithParam<BuiltIn> {};

TEST_P(BuiltInGesture, RunsItsCommand) {
    const BuiltIn& c = GetParam();
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    ASSERT_EQ(prompt_text_pixels(x), 0) << "the prompt area is not empty before the gesture";

    x.stroke(cell_path(c.cells));
    const std::string program = source_path("tools/ludrin");
    auto expected = with_program(c.lines, program);

    switch (c.after) {
        case After::Stays:
            expect_prompt_held(lock, x, "sleep: 2000",
                               c.name == std::string("shutdown") ? "screenshot-prompt.png" : "");
            EXPECT_TRUE(x.mapped_window_of(lock.child().pid()) != 0) << "the window went away";
            EXPECT_TRUE(wait_until([&] { return board_idle(x); }, 3000))
                << "the board was not reset after the match: " << board_map(x);
            break;
        case After::Hides:
            ASSERT_TRUE(lock.child().wait_for_line("stop dark timeout.", 10000))
                << lock.child().err();
            EXPECT_TRUE(x.wait_unmapped(lock.child().pid())) << "the window is still mapped";
            EXPECT_TRUE(lock.child().running()) << "hiding ended the program";
            break;
        case After::Exits:
            EXPECT_EQ(lock.child().wait(10000), 0) << lock.child().err();
            break;
    }
    EXPECT_EQ(after_release(lock.child()), expected) << lock.child().err();

    if (c.word) {
        EXPECT_TRUE(wait_until([&] { return lock.ludrin_words().size() >= 1; }, 5000));
        EXPECT_EQ(lock.ludrin_words(), std::vector<std::string>{c.word});
    } else {
        EXPECT_TRUE(lock.ludrin_words().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Each, BuiltInGesture, ::testing::ValuesIn(kBuiltIns),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing outside program is reported with the start error on a line of its own, and the
// command goes on: the prompt is still held for its two seconds and cleared.
TEST(BuiltInGestureFailure, MissingProgramIsReportedAndThePromptStillHeld) {
    X x;
    LockScreen lock;
    const std::string missing = lock.dir() + "/no-such-dir/ludrin";
    ASSERT_TRUE(lock.start_shown(x, {}, {{"QUORVEL_LUDRIN", missing}})) << lock.child().err();

    x.stroke(cell_path(kSleepCells));
    expect_prompt_held(lock, x, "sleep: 2000");
    EXPECT_EQ(after_release(lock.child()),
              (std::vector<std::string>{
                  "prompt: 正在待机...", "execute: " + missing + " sleep",
                  "Failed to execute child process “" + missing + "” (No such file or directory)",
                  "sleep: 2000", "prompt: "}))
        << lock.child().err();
    EXPECT_TRUE(lock.child().running());
    EXPECT_TRUE(lock.ludrin_words().empty());
}

}  // namespace
