// Starting the real lock screen for end-to-end tests: its own temporary folder with a
// stand-in backlight file and the outside program's log, the build tree's pictures, and the
// board's geometry in screen pixels.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rig.hpp"

namespace rig {

// Board cells with the default settings: the board is the right-hand 480x480 square of the
// 800x480 window at (0,0); cell centres are 78 + 108*i in board pixels.
constexpr int kBoardX = 320;
constexpr int kBoardY = 0;
inline int cell_centre(int index) { return 78 + 108 * index; }
// Screen position of a board pixel, and of the centre of cell (column, row).
inline std::pair<int, int> board_px(int bx, int by) { return {kBoardX + bx, kBoardY + by}; }
inline std::pair<int, int> cell_px(int column, int row) {
    return board_px(cell_centre(column), cell_centre(row));
}
// Screen points through the centres of the given cells, in order (for X::stroke).
std::vector<std::pair<int, int>> cell_path(const std::vector<std::pair<int, int>>& cells);

// Colours of the project's pictures (data/make-pictures.cpp) at the points tests look at.
inline const Rgb kInactiveCentre{135, 150, 171};
inline const Rgb kActiveCentre{230, 246, 255};
inline const Rgb kBoardPanel{20, 27, 37};

std::string quorvel_binary();

class LockScreen {
public:
    // Makes the folder; the backlight file starts holding "1\n".
    LockScreen();

    // Starts quorvel with the given arguments and extra environment entries.
    Child& start(const std::vector<std::string>& args = {},
                 const std::map<std::string, std::string>& env = {});
    // Starts and waits until the window is mapped and the board is painted; the test fails
    // (false) when that does not happen.
    bool start_shown(X& x, const std::vector<std::string>& args = {},
                     const std::map<std::string, std::string>& env = {});
    // Waits until the window is mapped and painted: every point inactive, the clock's digits.
    bool wait_shown(X& x, int timeout_ms = 10000);

    // The environment every start gets (data directory, backlight, outside program, log).
    std::map<std::string, std::string> environment() const;

    Child& child() { return child_; }
    const std::string& dir() const { return dir_; }
    const std::string& backlight() const { return backlight_; }
    // Words the outside program was started with, one per line, in order.
    std::vector<std::string> ludrin_words() const;

private:
    std::string dir_;
    std::string backlight_;
    std::string ludrin_log_;
    Child child_;
};

}  // namespace rig
