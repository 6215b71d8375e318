# The lock screen under the real window managers (matchbox, openbox, twm, and none), against
# other clients that cover, unmap or iconify it, and on a screen that changes its size (RandR
# under Xvfb, on a screen that can grow to 1024x800).
quorvel_test(e2e_world X SOURCES e2e_world.cpp)
add_dependencies(e2e_world quorvel)
quorvel_test(e2e_screen X SOURCES e2e_screen.cpp ENV QUORVEL_RIG_SCREEN=1024x800x24)
add_dependencies(e2e_screen quorvel)
