# Faults seen by users, scripts and other X clients, driven end to end on the real lock screen;
# the picture loader and the clock's start in-process (quorvel_core). The test's pictures are
# written with zlib.
find_package(ZLIB REQUIRED)
quorvel_test(e2e_faults X SOURCES e2e_faults.cpp LIBS quorvel_core ZLIB::ZLIB)
add_dependencies(e2e_faults quorvel)
