# The clock and the local time zone changed under the running lock screen, in private mount
# namespaces (root; skipped elsewhere).
quorvel_test(e2e_timezone X SOURCES e2e_timezone.cpp)
add_dependencies(e2e_timezone quorvel)
