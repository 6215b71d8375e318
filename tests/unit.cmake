# Unit tests of the plain classes: settings, appearances, the gesture model and matcher, the
# stroke's transitions, the timer (a binary of its own), the window's pure pieces (cell geometry,
# touch test, clock text), the backlight file protocol, and the bus service against a screen of
# the test's own.
# No display is needed. Built with AddressSanitizer, so that a string setter that frees its old
# copy before copying the argument (handing back what the getter lent) is caught.
quorvel_test(unit_plain
  SOURCES unit_settings.cpp unit_model.cpp unit_appearance.cpp unit_processor.cpp
          unit_board.cpp unit_stroke.cpp unit_backlight.cpp unit_service.cpp
  LIBS quorvel_core rig)
# AddressSanitizer cannot map its shadow memory under user-mode emulation (cross builds).
if(NOT CMAKE_CROSSCOMPILING)
  target_compile_options(unit_plain PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(unit_plain PRIVATE -fsanitize=address,undefined)
endif()
target_compile_definitions(unit_plain PRIVATE UNIT_DATADIR="${QUORVEL_DATADIR}")

# The timer is built from its own source here, instrumented too, so that a handler touching a
# timer that it has just destroyed is reported where it happens.
quorvel_test(unit_timer
  SOURCES unit_timer.cpp ${CMAKE_SOURCE_DIR}/src/TimeoutTimer.cpp
  LIBS PkgConfig::GTK2)
target_include_directories(unit_timer PRIVATE ${CMAKE_SOURCE_DIR}/src)
if(NOT CMAKE_CROSSCOMPILING)
  target_compile_options(unit_timer PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(unit_timer PRIVATE -fsanitize=address,undefined)
endif()
