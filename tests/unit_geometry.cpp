// The scripts read the board's geometry through scripts/board-geometry, the C++ tests through
// the rig: both from the settings' table, and they must agree, or a script touches beside the
// cells the tests touch.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lockscreen.hpp"

using namespace rig;

TEST(BoardGeometry, ScriptsAndTestsReadTheSameBoard) {
    Result r = run({source_path("scripts/board-geometry")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> printed;
    for (const auto& line : lines(r.out)) {
        auto eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        printed[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::string centres, locations;
    for (int i = 0; i < kCells; ++i) {
        centres += (i ? " " : "") + std::to_string(cell_centre(i));
        locations += (i ? " " : "") + std::to_string(cell_location(i));
    }
    const std::map<std::string, std::string> expected{
        {"board_x", std::to_string(kBoardX)},
        {"board_y", std::to_string(kBoardY)},
        {"board_size", std::to_string(kBoardSize)},
        {"matrix", std::to_string(kCells)},
        {"sensitive_radius", std::to_string(kTouchRadius)},
        {"cell_centres", "\"" + centres + "\""},
        {"cell_locations", "\"" + locations + "\""},
        {"screen_width", std::to_string(kScreenWidth)},
        {"screen_height", std::to_string(kScreenHeight)},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(printed[name], value) << name;
}
