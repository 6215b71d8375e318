# Gestures end to end: the real lock screen drawn on with real pointer input, checked by what it
# prints, what it starts and what it shows.
quorvel_test(e2e_gestures X SOURCES e2e_gestures_commands.cpp e2e_gestures_capture.cpp)
add_dependencies(e2e_gestures quorvel)
