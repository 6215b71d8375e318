# The lock screen: unit tests of the plain classes, in-process window tests, end-to-end tests.
quorvel_test(e2e_window X SOURCES e2e_window.cpp)
add_dependencies(e2e_window quorvel)
quorvel_test(gui_window X SOURCES gui_window.cpp LIBS quorvel_core)
quorvel_test(unit_program SOURCES unit_program.cpp LIBS quorvel_core rig)
add_test(NAME install.layout COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install_check.sh ${CMAKE_BINARY_DIR}
  ${QUORVEL_PICTURES})
quorvel_test(unit_geometry SOURCES unit_geometry.cpp LIBS rig)
