# The lock screen's printed lines end to end: standard error a pipe whose reader stops or reads
# along, and a decimal-comma locale (made in the build tree).
quorvel_test(e2e_lines X SOURCES e2e_lines.cpp)
add_dependencies(e2e_lines quorvel test_locales)
target_compile_definitions(e2e_lines PRIVATE TEST_LOCALES="${TEST_LOCALES}")
