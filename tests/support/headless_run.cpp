// What scripts/run shows without a display, driven through the test rig (run it under
// tests/rig/xrun): the lock screen idle, the "sleep" gesture drawn with real pointer input and
// its prompt held, then the key "q". Each step waits for what the lock screen shows or prints,
// not for a fixed time.
//
//   headless-run DIR   saves DIR/idle.png and DIR/sleep.png, and once the lock screen has ended
//                      its diagnostics (DIR/quorvel.stderr) and the outside program's requests
//                      (DIR/ludrin.log, one word a line); exits with the lock screen's status,
//                      or 1 when it did not show or did not end on "q".
#include <cstdio>
#include <string>

#include "lockscreen.hpp"

using namespace rig;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: headless-run DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    X x;
    LockScreen lock;
    Child& quorvel = lock.child();
    if (!lock.start_shown(x)) {
        std::fprintf(stderr, "run: the lock screen did not show a window; its diagnostics:\n%s",
                     quorvel.err().c_str());
        return 1;
    }
    x.screenshot(dir + "/idle.png");
    std::printf("run: idle lock screen: %s/idle.png\n", dir.c_str());

    // The prompt is held for two seconds from the sleep line on; it is on the screen by then.
    x.stroke(cell_path(kSleepCells));
    if (quorvel.wait_for_line("sleep: 2000", 10000) &&
        wait_until([&] { return text_pixels(x, kPromptArea) > 100; }, 1500)) {
        x.screenshot(dir + "/sleep.png");
        std::printf("run: sleep gesture, prompt held: %s/sleep.png\n", dir.c_str());
    } else {
        std::fputs("run: the sleep gesture did not hold its prompt on the screen\n", stderr);
    }
    quorvel.wait_for_line("prompt: ", 10000);  // the hold is over

    // Real key events (XTest) to the focused lock window, as from the device's keyboard.
    x.focus(x.mapped_window_of(quorvel.pid()));
    x.key("q");
    auto status = quorvel.wait(5000);
    if (!status) {
        std::fputs("run: the lock screen did not end on \"q\"; stopping it\n", stderr);
        quorvel.kill();
        quorvel.wait();
        status = 1;
    }
    std::fflush(stdout);
    write_file(dir + "/quorvel.stderr", quorvel.err());
    std::string words;
    for (const auto& word : lock.ludrin_words()) words += word + "\n";
    write_file(dir + "/ludrin.log", words);
    return *status;
}
