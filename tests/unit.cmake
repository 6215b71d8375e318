# Unit tests of the plain classes: settings, appearances, the gesture model and matcher, the
# timer, and the window's pure pieces (cell geometry, touch test, clock text, backlight file).
# No display is needed. Built with AddressSanitizer, so that a string setter that frees its old
# copy before copying the argument (handing back what the getter lent) is caught.
quorvel_test(unit_plain
  SOURCES unit_settings.cpp unit_model.cpp unit_appearance.cpp unit_processor.cpp
          unit_board.cpp unit_timer.cpp
  LIBS quorvel_core)
target_compile_options(unit_plain PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
target_link_options(unit_plain PRIVATE -fsanitize=address,undefined)
target_compile_definitions(unit_plain PRIVATE UNIT_DATADIR="${QUORVEL_DATADIR}")
