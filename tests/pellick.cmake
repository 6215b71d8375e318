# The dialog tool's end-to-end tests: the real pellick on the rig's display, answered with real
# key presses, checked by what it prints and its exit status.
if(TARGET pellick)
  # Loaded into pellick to report what its window shows.
  add_library(pellick_probe MODULE pellick_probe.cpp)
  target_link_libraries(pellick_probe PRIVATE PkgConfig::GTK2)

  # The combo box dialog built the plain way, to compare pellick's with.
  add_executable(pellick_plain_combo pellick_plain_combo.cpp)
  target_link_libraries(pellick_plain_combo PRIVATE PkgConfig::GTK2)

  # The same source under AddressSanitizer, for calls with too few arguments.
  add_executable(pellick_asan ${CMAKE_SOURCE_DIR}/pellick/pellick.cpp)
  target_compile_options(pellick_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(pellick_asan PRIVATE -fsanitize=address)
  target_link_libraries(pellick_asan PRIVATE PkgConfig::GTK2 X11 Xrender)
  target_compile_definitions(pellick_asan PRIVATE QUORVEL_VERSION="${PROJECT_VERSION}")

  quorvel_test(pellick_e2e X SOURCES pellick_e2e.cpp)
  add_dependencies(pellick_e2e pellick pellick_asan pellick_probe pellick_plain_combo test_locales)
  target_compile_definitions(pellick_e2e PRIVATE
    PELLICK_BIN="$<TARGET_FILE:pellick>"
    PELLICK_ASAN_BIN="$<TARGET_FILE:pellick_asan>"
    PELLICK_PROBE="$<TARGET_FILE:pellick_probe>"
    PELLICK_PLAIN_COMBO="$<TARGET_FILE:pellick_plain_combo>"
    PELLICK_LOCALES="${TEST_LOCALES}"
    PELLICK_VERSION="${PROJECT_VERSION}")
endif()
