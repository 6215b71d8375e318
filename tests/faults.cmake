# Faults seen by users, scripts and other X clients, driven end to end on the real lock screen;
# the picture loader and the clock's start in-process (quorvel_core). The test's pictures are
# written with zlib.
find_package(ZLIB REQUIRED)
quorvel_test(e2e_faults X SOURCES e2e_faults.cpp LIBS quorvel_core ZLIB::ZLIB)
add_dependencies(e2e_faults quorvel)

# Preloaded into the lock screen to send it a signal at one exact moment of a file write.
add_library(term_at_truncate MODULE shims/term_at_truncate.cpp)
target_link_libraries(term_at_truncate PRIVATE ${CMAKE_DL_LIBS})
# Outside the sanitizers: the lock screen's own runtime comes with it when it has one.
target_compile_options(term_at_truncate PRIVATE -fno-sanitize=all)
target_link_options(term_at_truncate PRIVATE -fno-sanitize=all)
add_dependencies(e2e_faults term_at_truncate)
target_compile_definitions(e2e_faults PRIVATE
  TERM_AT_TRUNCATE="$<TARGET_FILE:term_at_truncate>")
