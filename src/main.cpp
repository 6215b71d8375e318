#include <cstdio>

#include "Program.hpp"

int main(int argc, char** argv) {
    quorvel::src::ensure_standard_descriptors();
    // One write per diagnostic line rather than one per fragment.
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    return quorvel::src::Program::main(argc, argv);
}
