// Entry of the lock screen. The first process on a session bus to get the service's name
// becomes the lock screen; every later start asks it to show, hide (-h) or quit (-q), prints
// the answer and ends. The exit status is 0 for the lock screen and for a request that was
// answered, 1 when the bus, the name request or the call failed.
#pragma once

namespace quorvel::src {

class Program {
public:
    Program() = delete;

    static int main(int argc, char** argv);

    // Files relative to the user's home directory.
    static bool file_exits(const char* filename);
    static int create_file(const char* filename);
    static bool delete_file(const char* filename);
};

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no later open
// (such as the X connection) lands there and receives diagnostics.
void ensure_standard_descriptors();

}  // namespace quorvel::src
