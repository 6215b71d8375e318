# The board repainted from its state: covered and uncovered by another client's window, exposed
# whole, drawn on while covered.
quorvel_test(e2e_paint X SOURCES e2e_paint.cpp)
add_dependencies(e2e_paint quorvel)
