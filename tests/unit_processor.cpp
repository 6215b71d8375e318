// Matching a finished gesture against the command list, without a window: exact sequences in
// list order, and what a matched command prints and starts.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GestureProcessor.hpp"
#include "unit_capture.hpp"

using namespace quorvel::src;

namespace {

using Cells = std::vector<std::pair<int, int>>;

std::shared_ptr<Command> command(const Cells& cells, const char* exec, bool quit = false,
                                 bool hide = false) {
    auto points = std::make_shared<GesturePointList>();
    for (auto [x, y] : cells) points->push_back(GesturePoint::new_gesturepoint(x, y));
    auto gesture = std::make_shared<Gesture>();
    gesture->set_points(points);
    auto c = std::make_shared<Command>();
    c->set_gesture(gesture);
    c->set_exec(exec);
    c->set_prompt("prompt");
    c->set_quit(quit);
    c->set_hide(hide);
    c->set_keep(500);
    return c;
}

GestureImageList touched(const Cells& cells) {
    GestureImageList list;
    for (auto [x, y] : cells) {
        auto image = std::make_shared<GestureImage>();
        image->set_gesture_point({x, y});
        // Placement is irrelevant to matching: only the cell coordinates count.
        image->set_location({y * 108 + 38, x * 108 + 38});
        list.push_back(image);
    }
    return list;
}

std::shared_ptr<GestureProcessor> processor(CommandList commands) {
    auto p = std::make_shared<GestureProcessor>();
    p->set_commands(std::make_shared<CommandList>(std::move(commands)));
    return p;
}

const Cells kSquare{{1, 1}, {2, 1}, {2, 2}, {1, 2}};

}  // namespace

TEST(GestureProcessor, MatchesOnlyTheExactSequence) {
    struct Case {
        const char* what;
        Cells cells;
        bool matches;
    };
    const Case cases[] = {
        {"exact", kSquare, true},
        {"reverse", {{1, 2}, {2, 2}, {2, 1}, {1, 1}}, false},
        {"prefix", {{1, 1}, {2, 1}, {2, 2}}, false},
        {"one extra cell", {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {0, 2}}, false},
        {"extra cell in front", {{0, 1}, {1, 1}, {2, 1}, {2, 2}, {1, 2}}, false},
        {"columns and rows swapped", {{1, 1}, {1, 2}, {2, 2}, {2, 1}}, false},
        {"same rows, other column", {{1, 1}, {2, 1}, {2, 2}, {0, 2}}, false},
        {"same columns, other row", {{1, 1}, {2, 1}, {2, 2}, {1, 3}}, false},
        {"one cell", {{1, 1}}, false},
        {"empty", {}, false},
    };
    auto p = processor({command(kSquare, "true")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GestureImageList cells = touched(c.cells);
        unit::LogCapture log;
        unit::StderrCapture err;
        bool matched = p->check_gesture(&cells);
        std::string printed = err.text();
        EXPECT_EQ(matched, c.matches);
        EXPECT_EQ(printed, c.matches ? "execute: true\n" : "");
        EXPECT_TRUE(log.entries().empty());
    }
}

// A gesture that repeats a cell needs the repeat drawn; two empty sequences are equal.
TEST(GestureProcessor, RepeatedCellsAndEmptyGestures) {
    auto p = processor({command({{0, 0}, {0, 0}}, "true twice"), command({}, "true empty")});
    struct Case {
        Cells cells;
        const char* printed;
    };
    for (const Case& c : {Case{{{0, 0}}, ""}, Case{{{0, 0}, {0, 0}}, "execute: true twice\n"},
                          Case{{}, "execute: true empty\n"}}) {
        GestureImageList cells = touched(c.cells);
        unit::StderrCapture err;
        bool matched = p->check_gesture(&cells);
        std::string printed = err.text();
        EXPECT_EQ(printed, c.printed) << c.cells.size() << " cells";
        EXPECT_EQ(matched, *c.printed != '\0');
    }
}

TEST(GestureProcessor, FirstOfTwoCommandsWithTheSameGestureWins) {
    auto p = processor({command({{0, 0}}, "true other"), command(kSquare, "true first"),
                        command(kSquare, "true second", true, true)});
    GestureImageList cells = touched(kSquare);
    unit::StderrCapture err;
    EXPECT_TRUE(p->check_gesture(&cells));
    EXPECT_EQ(err.text(), "execute: true first\n");
}

TEST(GestureProcessor, NothingToMatchAgainst) {
    GestureImageList cells = touched(kSquare);
    GestureImageList none;
    unit::LogCapture log;
    unit::StderrCapture err;
    EXPECT_FALSE(processor({})->check_gesture(&cells));
    EXPECT_FALSE(processor({})->check_gesture(&none));
    EXPECT_FALSE(GestureProcessor().check_gesture(&cells));
    EXPECT_FALSE(processor({command(kSquare, "true")})->check_gesture(nullptr));
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(log.criticals(),
              std::vector<std::string>{unit::assertion("check_gesture", "active_images != NULL")});
}

// Without a window nothing is shown, held or hidden, but the flags still print their lines,
// in the order start, quit, hide.
TEST(GestureProcessor, WithoutAWindowAMatchStillStartsQuitsAndHides) {
    struct Case {
        bool quit, hide;
        const char* tail;
    };
    for (const Case& c :
         {Case{false, false, ""}, Case{true, false, "quit...\n"}, Case{false, true, "hiding...\n"},
          Case{true, true, "quit...\nhiding...\n"}}) {
        auto p = processor({command(kSquare, "true", c.quit, c.hide)});
        GestureImageList cells = touched(kSquare);
        unit::StderrCapture err;
        EXPECT_TRUE(p->check_gesture(&cells));
        EXPECT_EQ(err.text(), std::string("execute: true\n") + c.tail)
            << "quit " << c.quit << " hide " << c.hide;
    }
}

// A command without a command line (the built-in hide and exit) warns and does only its flags.
TEST(GestureProcessor, CommandWithoutCommandLineWarnsAndGoesOn) {
    auto p = processor({command(kSquare, nullptr, false, true)});
    GestureImageList cells = touched(kSquare);
    unit::LogCapture log;
    unit::StderrCapture err;
    EXPECT_TRUE(p->check_gesture(&cells));
    EXPECT_EQ(err.text(), "hiding...\n");
    EXPECT_EQ(log.criticals(),
              std::vector<std::string>{unit::assertion("execute", "exec != NULL")});
}

// GLib's own message is printed as it is, on a line of its own; the match still counts.
TEST(GestureProcessor, StartFailurePrintsGLibsMessageOnALineOfItsOwn) {
    for (std::string line : {"/nonexistent/quorvel-missing-program --now",
                             "quorvel-missing-program-on-path", "true 'unterminated"}) {
        SCOPED_TRACE(line);
        GError* error = nullptr;
        ASSERT_FALSE(g_spawn_command_line_async(line.c_str(), &error));
        std::string message = error->message;
        g_clear_error(&error);

        auto p = processor({command(kSquare, line.c_str(), true, false)});
        GestureImageList cells = touched(kSquare);
        unit::StderrCapture err;
        EXPECT_TRUE(p->check_gesture(&cells));
        EXPECT_EQ(err.text(), "execute: " + line + "\n" + message + "\nquit...\n");
    }
}

// The line is split by shell quoting and the program started without a shell.
TEST(GestureProcessor, ExecuteSplitsByShellQuotingWithoutAShell) {
    std::string dir = g_get_tmp_dir() + std::string("/unit-exec-") + std::to_string(getpid());
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string out = dir + "/out";
    std::string line = "touch '" + out + "' '" + dir + "/two words' $HOME";

    GestureProcessor p;
    unit::StderrCapture err;
    p.execute(line.c_str());
    EXPECT_EQ(err.text(), "execute: " + line + "\n");
    auto exists = [&](const std::string& path) {
        for (int i = 0; i < 500 && !g_file_test(path.c_str(), G_FILE_TEST_EXISTS); ++i)
            g_usleep(10000);
        return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
    };
    EXPECT_TRUE(exists(out));
    EXPECT_TRUE(exists(dir + "/two words"));
    // No shell: "$HOME" is a literal file name relative to the working directory.
    EXPECT_TRUE(exists("$HOME"));
    // The child was detached: nothing is left for this process to reap.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    g_unlink("$HOME");
    g_unlink(out.c_str());
    g_unlink((dir + "/two words").c_str());
    g_rmdir(dir.c_str());
}

namespace {

// A screen that writes each call it gets to stderr, so that the calls and the processor's own
// lines can be read in one order.
struct RecordingScreen final : CommandScreen {
    void display_prompt(const char* prompt) override {
        std::fprintf(stderr, "[prompt '%s']\n", prompt);
    }
    void thread_sleep(int ms) override { std::fprintf(stderr, "[hold %d]\n", ms); }
    void hide() override { std::fputs("[hide]\n", stderr); }
};

}  // namespace

// The prompt goes up before the command starts and is held after; it is cleared before the
// lock screen quits or hides.
TEST(GestureProcessor, ShowsStartsHoldsClearsThenQuitsAndHidesInThatOrder) {
    struct Case {
        int keep;
        bool quit, hide;
        const char* printed;
    };
    const Case cases[] = {
        {500, false, false, "[prompt 'prompt']\nexecute: true\n[hold 500]\n[prompt '']\n"},
        {0, false, true, "[prompt 'prompt']\nexecute: true\n[prompt '']\nhiding...\n[hide]\n"},
        {-1, true, true,
         "[prompt 'prompt']\nexecute: true\n[prompt '']\nquit...\nhiding...\n[hide]\n"},
    };
    for (const Case& c : cases) {
        auto cmd = command(kSquare, "true", c.quit, c.hide);
        cmd->set_keep(c.keep);
        auto p = processor({cmd});
        RecordingScreen screen;
        p->set_mainwindow(&screen);
        GestureImageList cells = touched(kSquare);
        unit::StderrCapture err;
        EXPECT_TRUE(p->check_gesture(&cells));
        EXPECT_EQ(err.text(), c.printed) << "keep " << c.keep;
        // An unmatched gesture touches nothing of the screen.
        GestureImageList other = touched({{0, 0}});
        unit::StderrCapture none;
        EXPECT_FALSE(p->check_gesture(&other));
        EXPECT_EQ(none.text(), "");
    }
}
