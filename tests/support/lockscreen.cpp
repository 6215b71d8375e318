#include "lockscreen.hpp"

namespace rig {

std::vector<std::pair<int, int>> cell_path(const std::vector<std::pair<int, int>>& cells) {
    std::vector<std::pair<int, int>> points;
    for (auto [column, row] : cells) points.push_back(cell_px(column, row));
    return points;
}

std::string quorvel_binary() { return build_path("quorvel"); }

LockScreen::LockScreen()
    : dir_(temp_dir()), backlight_(dir_ + "/backlight_power"), ludrin_log_(dir_ + "/ludrin.log") {
    write_file(backlight_, "1\n");
}

std::map<std::string, std::string> LockScreen::environment() const {
    return {
        {"QUORVEL_DATADIR", build_path("share/quorvel/")},
        {"QUORVEL_BACKLIGHT_FILE", backlight_},
        {"QUORVEL_LUDRIN", source_path("tools/ludrin")},
        {"LUDRIN_LOG", ludrin_log_},
    };
}

Child& LockScreen::start(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
    std::vector<std::string> argv{quorvel_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto full = environment();
    for (const auto& [k, v] : env) full[k] = v;
    child_ = spawn(argv, full);
    return child_;
}

bool LockScreen::wait_shown(X& x, int timeout_ms) {
    // Shown means painted, not only mapped: the board and the clock come with the window's
    // first repaint, which a test reading pixels must wait for. (A stroke drawn earlier is not
    // lost: the board repaints itself from its state.) Wait for all sixteen points and for the
    // digits.
    auto painted = [&] {
        if (x.mapped_window_of(child_.pid()) == 0) return false;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) {
                const auto centre = cell_px(column, row);
                if (x.pixel(centre.first, centre.second) != kInactiveCentre) return false;
            }
        int white = 0;
        for (const Rgb& c : x.area(40, 190, 240, 94)) white += c.r > 180 && c.g > 180 && c.b > 180;
        return white > 200;
    };
    return wait_until(painted, timeout_ms, 10);
}

bool LockScreen::start_shown(X& x, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
    start(args, env);
    return wait_shown(x);
}

std::vector<std::string> LockScreen::ludrin_words() const { return lines(read_file(ludrin_log_)); }

}  // namespace rig
