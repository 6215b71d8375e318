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

  # A decimal-comma locale of the build tree's own (LOCPATH), so no system locale is needed.
  set(PELLICK_LOCALES ${CMAKE_CURRENT_BINARY_DIR}/pellick-locales)
  add_custom_command(
    OUTPUT ${PELLICK_LOCALES}/de_DE.UTF-8/LC_NUMERIC
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELLICK_LOCALES}
    COMMAND sh -c "localedef -c -i de_DE -f UTF-8 \"$1\" || test -f \"$1/LC_NUMERIC\""
            localedef ${PELLICK_LOCALES}/de_DE.UTF-8
    COMMENT "Generating the de_DE.UTF-8 locale for the pellick tests"
    VERBATIM)
  add_custom_target(pellick_locales DEPENDS ${PELLICK_LOCALES}/de_DE.UTF-8/LC_NUMERIC)

  quorvel_test(pellick_e2e X SOURCES pellick_e2e.cpp)
  add_dependencies(pellick_e2e pellick pellick_asan pellick_probe pellick_plain_combo pellick_locales)
  target_compile_definitions(pellick_e2e PRIVATE
    PELLICK_BIN="$<TARGET_FILE:pellick>"
    PELLICK_ASAN_BIN="$<TARGET_FILE:pellick_asan>"
    PELLICK_PROBE="$<TARGET_FILE:pellick_probe>"
    PELLICK_PLAIN_COMBO="$<TARGET_FILE:pellick_plain_combo>"
    PELLICK_LOCALES="${PELLICK_LOCALES}"
    PELLICK_VERSION="${PROJECT_VERSION}")
endif()
