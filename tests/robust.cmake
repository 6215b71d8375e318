# Hostile tests: floods of bad bus messages and input events, and the dialog tool with short,
# huge and malformed argument lists. Each case has its own display and bus, so ctest runs them
# side by side.
quorvel_test(robust_bus X SOURCES robust_bus.cpp LIBS PkgConfig::DBUS)
add_dependencies(robust_bus quorvel)
quorvel_test(robust_input X SOURCES robust_input.cpp)
add_dependencies(robust_input quorvel)

# pellick_asan is the dialog tool built with AddressSanitizer (tests/pellick.cmake).
if(TARGET pellick)
  quorvel_test(robust_pellick X SOURCES robust_pellick.cpp)
  add_dependencies(robust_pellick pellick_asan)
  target_compile_definitions(robust_pellick PRIVATE
    PELLICK_ASAN_BIN="$<TARGET_FILE:pellick_asan>")
endif()
