// The lock screen program's home-directory file helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Program.hpp"
#include "rig.hpp"
#include "unit_capture.hpp"

using quorvel::src::Program;

namespace {

using Stderr = unit::StderrCapture;

// Points HOME at a temporary directory, so the bare names given to Program resolve there and not
// in the real home.
class HomeFiles : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the final 1 makes setenv replace a HOME that is
    // already set.
    static void SetUpTestSuite() {
        home = new std::string(rig::temp_dir());
        setenv("HOME", home->c_str(), 1);
    }
    static std::string* home;
};
std::string* HomeFiles::home = nullptr;

}  // namespace

TEST_F(HomeFiles, CreateExistsDeleteRoundTrip) {
    const std::string path = *home + "/marker";
    Stderr err;
    EXPECT_FALSE(Program::file_exits("marker"));
    EXPECT_EQ(Program::create_file("marker"), 1);
    EXPECT_TRUE(Program::file_exits("marker"));
    // The file from the first call still exists, so the result is -1 where that call gave 1.
    EXPECT_EQ(Program::create_file("marker"), -1);  // never overwrites
    EXPECT_TRUE(Program::delete_file("marker"));
    EXPECT_FALSE(Program::delete_file("marker"));
    std::string text = err.text();
    // Each fragment is searched for on its own, so neither order nor repetition of the messages is
    // checked.
    for (const std::string& line :
         {"file '" + path + "' doesn't exist.", "file '" + path + "' has been created.",
          "create file '" + path + "' exception: ", "delete file '" + path + "'.",
          std::string("Program.cpp: line "), std::string("uncaught error: ")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    // The marker is deleted by now, and reading a missing file is expected to give an empty
    // string.
    EXPECT_EQ(rig::read_file(path), "");
}

TEST_F(HomeFiles, NullNamesAreRefused) {
    Stderr err;
    EXPECT_FALSE(Program::file_exits(nullptr));
    // Null gives 0, distinct from 1 for created and -1 for already present.
    EXPECT_EQ(Program::create_file(nullptr), 0);
    EXPECT_FALSE(Program::delete_file(nullptr));
    std::string text = err.text();
    for (const char* op : {"file_exits", "create_file", "delete_file"})
        EXPECT_NE(text.find(std::string(op) + ": assertion 'filename != NULL' failed"),
                  std::string::npos)
            << text;
}
