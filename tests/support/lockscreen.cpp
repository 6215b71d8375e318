#include "lockscreen.hpp"

#include <filesystem>
#include <sstream>

namespace rig {

std::vector<std::pair<int, int>> cell_path(const std::vector<std::pair<int, int>>& cells) {
    std::vector<std::pair<int, int>> points;
    for (auto [column, row] : cells) points.push_back(cell_px(column, row));
    return points;
}

int text_pixels(X& x, const Area& area) {
    int n = 0;
    for (const Rgb& c : x.area(area.left, area.top, area.width, area.height))
        n += c.r > 180 && c.g > 180 && c.b > 180;
    return n;
}

std::string quorvel_binary() { return build_path("quorvel"); }

std::string data_path(const std::string& name) { return build_path("share/quorvel/") + name; }

const std::vector<std::string>& picture_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        std::istringstream words(RIG_PICTURES);
        for (std::string name; words >> name;) out.push_back(name);
        return out;
    }();
    return names;
}

std::string private_data_dir() {
    const std::string dir = temp_dir() + "/";
    for (const std::string& name : picture_names())
        std::filesystem::copy_file(data_path(name), dir + name);
    return dir;
}

LockScreen::LockScreen()
    : dir_(temp_dir()), backlight_(dir_ + "/backlight_power"), ludrin_log_(dir_ + "/ludrin.log") {
    write_file(backlight_, "1\n");
}

std::map<std::string, std::string> LockScreen::environment() const {
    return {
        {"QUORVEL_DATADIR", data_path("")},
        {"QUORVEL_BACKLIGHT_FILE", backlight_},
        {"QUORVEL_LUDRIN", source_path("tools/ludrin")},
        {"LUDRIN_LOG", ludrin_log_},
    };
}

Child& LockScreen::start(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, int stderr_fd) {
    std::vector<std::string> argv{quorvel_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto full = environment();
    for (const auto& [k, v] : env) full[k] = v;
    child_ = spawn(argv, full, stderr_fd);
    return child_;
}

bool LockScreen::wait_shown(X& x, int timeout_ms) {
    // Shown means painted, not only mapped: the board and the clock come with the window's
    // first repaint, which a test reading pixels must wait for. (A stroke drawn earlier is not
    // lost: the board repaints itself from its state.) Wait for all sixteen points and for the
    // digits.
    auto painted = [&] {
        if (x.mapped_window_of(child_.pid()) == 0) return false;
        for (int column = 0; column < kCells; ++column)
            for (int row = 0; row < kCells; ++row) {
                const auto centre = cell_px(column, row);
                if (x.pixel(centre.first, centre.second) != kInactiveCentre) return false;
            }
        return text_pixels(x, kClockArea) > 200;
    };
    return wait_until(painted, timeout_ms, 10);
}

bool LockScreen::start_shown(X& x, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
    start(args, env);
    return wait_shown(x);
}

std::vector<std::string> LockScreen::ludrin_words() const { return lines(read_file(ludrin_log_)); }

Result LockScreen::run_again(const std::vector<std::string>& args, int timeout_ms) const {
    std::vector<std::string> argv{quorvel_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, timeout_ms, environment());
}

bool handled_so_far(Child& child, X& x, int timeout_ms, int step_ms) {
    // Searched in the text rather than split into lines: after a storm of motion stderr has a
    // line per trail disc, and splitting it at every poll is slow enough on a loaded machine
    // for a held stroke to time out between two bursts.
    static const std::string key_line = "on_key_pressed: , 65471,";
    auto count = [&] {
        const std::string text = child.err();
        int n = 0;
        for (auto at = text.find(key_line); at != std::string::npos;
             at = text.find(key_line, at + 1))
            n += at == 0 || text[at - 1] == '\n';
        return n;
    };
    const int before = count();
    x.key("F2");
    return wait_until([&] { return count() > before || !child.running(); }, timeout_ms, step_ms) &&
           count() > before && child.running();
}

}  // namespace rig
