// The lines the lock screen prints, in the world it runs in: standard error a pipe whose reader
// stops (a logger that hangs) or reads along, and a locale whose numbers have decimal commas.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "e2e_gestures.hpp"

using namespace gestures;

namespace {

// A pipe for the lock screen's standard error; the test reads it when it chooses.
class ErrPipe {
public:
    ErrPipe() {
        if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    ~ErrPipe() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    ErrPipe(const ErrPipe&) = delete;
    ErrPipe& operator=(const ErrPipe&) = delete;
    int writer() const { return fds_[1]; }
    // Once the lock screen holds its end: the test keeps no writer of its own.
    void close_writer() {
        close(fds_[1]);
        fds_[1] = -1;
    }
    bool shrink(int bytes) { return fcntl(fds_[0], F_SETPIPE_SZ, bytes) >= 0; }
    int queued() const {
        int n = 0;
        ioctl(fds_[0], FIONREAD, &n);
        return n;
    }
    // Reads what the pipe holds now onto text().
    void drain() {
        char buffer[65536];
        ssize_t n;
        while ((n = read(fds_[0], buffer, sizeof buffer)) > 0)
            text_.append(buffer, static_cast<size_t>(n));
    }
    // Reads until text() holds the line, or the time is out.
    bool read_until_line(const std::string& line, int timeout_ms = 10000) {
        return wait_until(
            [&] {
                drain();
                return ("\n" + text_).find("\n" + line + "\n") != std::string::npos;
            },
            timeout_ms, 5);
    }
    const std::string& text() const { return text_; }

private:
    int fds_[2] = {-1, -1};
    std::string text_;
};

const std::string kKeyLine = "on_key_pressed: , 65471, 68, 0, 0";  // F2, the barrier

// Draws a stroke through many cells that matches no command: a few hundred lines.
void unmatched_stroke(X& x) {
    x.stroke(cell_path({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}}));
}

bool backlight_becomes(const LockScreen& lock, const std::string& value, int timeout_ms) {
    return wait_until([&] { return read_file(lock.backlight()) == value + "\n"; }, timeout_ms, 20);
}

// The lock screen with its standard error on a pipe of one page, shown, everything it printed
// so far read.
struct StalledSetup {
    X x;
    LockScreen lock;
    ErrPipe err;
    bool start() {
        lock.start({}, {}, err.writer());
        err.close_writer();
        if (!wait_until(
                [&] {
                    err.drain();
                    return lock.wait_shown(x, 10);
                },
                10000, 1))
            return false;
        if (!err.read_until_line("start dark timeout.")) return false;
        err.drain();
        return err.shrink(4096);
    }
    // The reader stops: a stroke's lines fill the pipe.
    bool stall() {
        unmatched_stroke(x);
        return wait_until([&] { return err.queued() >= 4000; }, 5000, 10);
    }
};

class StalledStandardError : public ::testing::Test, protected StalledSetup {
protected:
    void SetUp() override { ASSERT_TRUE(start()) << err.text(); }
    void TearDown() override {
        if (lock.child().running()) lock.child().kill(SIGKILL);
    }
};

TEST_F(StalledStandardError, LinesAreDroppedCountedAndTheLockScreenGoesOn) {
    ASSERT_TRUE(stall()) << err.queued();
    // Drawn on, the screen still dims when the idle time is up, and a touch lights it again.
    EXPECT_TRUE(backlight_becomes(lock, "0", defaults::dark_timeout + 8000))
        << "the lock screen did not dim while nothing read its standard error";
    auto [cx, cy] = cell_px(3, 0);
    x.move(cx, cy);
    x.press(1);
    x.release(1);
    EXPECT_TRUE(backlight_becomes(lock, "1", 5000)) << "a touch did not light the screen";

    // Reading again: the rest of a line begun comes first, then the count, then new lines.
    const size_t before = err.text().size() + static_cast<size_t>(err.queued());
    err.drain();
    x.move(kScreenWidth / 4, kScreenHeight / 4);
    x.key("F2");
    ASSERT_TRUE(err.read_until_line(kKeyLine)) << err.text().substr(before);
    const std::string text = err.text();
    const std::string note = "\nquorvel: dropped ";
    const size_t at = text.find(note, before - 1);
    ASSERT_NE(at, std::string::npos) << text.substr(before);
    const size_t count_end = text.find_first_not_of("0123456789", at + note.size());
    ASSERT_GT(count_end, at + note.size()) << text.substr(at);
    const unsigned long long count = std::stoull(text.substr(at + note.size()));
    EXPECT_GT(count, 0u);
    EXPECT_EQ(
        text.substr(count_end, text.find('\n', count_end) + 1 - count_end),
        std::string(count == 1 ? " line" : " lines") + " that standard error could not take\n");
    EXPECT_NE(text.find(kKeyLine, at), std::string::npos);
    // Every line is whole: each one that the stroke printed is one of its kinds.
    for (const auto& line : lines(text))
        if (starts_with(line, "point")) {
            EXPECT_TRUE(line == "point color: #ffffff000000" ||
                        line == "point color: #000fff000000")
                << line;
        }
}

TEST_F(StalledStandardError, TermEndsIt) {
    ASSERT_TRUE(stall()) << err.queued();
    lock.child().kill(SIGTERM);
    EXPECT_EQ(lock.child().wait(5000), std::optional<int>(0)) << "TERM did not end it";
}

// What goes to a pipe that is read along is what goes to a file, byte for byte.
TEST(LiveStandardError, APipeReadAlongGetsWhatAFileGets) {
    X x;
    auto session = [&](int stderr_fd) {
        LockScreen lock;
        Child& quorvel = lock.start({}, {}, stderr_fd);
        EXPECT_TRUE(lock.wait_shown(x));
        unmatched_stroke(x);
        x.move(kScreenWidth / 4, kScreenHeight / 4);
        x.key("q");
        EXPECT_EQ(quorvel.wait(10000), std::optional<int>(0));
        return quorvel.err();
    };
    const std::string to_file = session(-1);
    ErrPipe err;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            err.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        err.drain();
    });
    session(err.writer());
    err.close_writer();
    done = true;
    reader.join();
    EXPECT_EQ(err.text(), to_file);
    EXPECT_GT(lines(to_file).size(), 100u);
}

// Under a locale of decimal commas the numbers of the lines are still in the C format.
TEST(DecimalCommaLocale, NumbersArePrintedInTheCFormat) {
    const std::map<std::string, std::string> german{
        {"LOCPATH", TEST_LOCALES}, {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}};
    // The locale is in force: a program that follows it writes the decimal comma.
    Result probe = run({"printf", "%f", "1,5"}, 5000, german);
    ASSERT_EQ(probe.out, "1,500000") << probe.err;

    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x, {}, german)) << lock.child().err();
    auto [cx, cy] = cell_px(0, 0);
    x.move(cx, cy);
    x.press(1);
    x.release(1);
    ASSERT_TRUE(handled_so_far(lock, x));
    EXPECT_EQ(lock.child().count_line("on_button_pressed: 1, " + std::to_string(cell_centre(0)) +
                                      ".000000, " + std::to_string(cell_centre(0)) + ".000000, 0"),
              2)  // the board's and the window's handler
        << lock.child().err();
    // Each of the four numbers is digits, with a decimal point for the two positions.
    for (const auto& line : lock.child().err_lines()) {
        if (!starts_with(line, "on_button_pressed: ")) continue;
        const std::string numbers = line.substr(std::string("on_button_pressed: ").size());
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), ','), 3) << line;
        EXPECT_EQ(numbers.find_first_not_of("0123456789.-, "), std::string::npos) << line;
    }
}

}  // namespace
