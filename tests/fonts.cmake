# The prompt and the clock name font families that must resolve to real faces on a stock Debian
# machine: the CJK family through the project's alias (both the installed file and the copy the
# test rig uses), the clock's face as the lock screen's own configuration and the rig's decide it
# whatever other monospace faces are installed (install-deps brings fonts-noto-mono, which
# Debian's own rules put first). A wrong family here shows up on the device as boxes instead of
# Chinese text, or as a thin or different clock.
set(FONTS_ALIAS_CHECK_CONF ${CMAKE_CURRENT_BINARY_DIR}/fonts-alias-check.conf)
file(WRITE ${FONTS_ALIAS_CHECK_CONF} "<?xml version=\"1.0\"?>
<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">
<fontconfig>
  <include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>
  <include ignore_missing=\"no\">${CMAKE_SOURCE_DIR}/data/fontconfig/65-quorvel-cjk-alias.conf</include>
</fontconfig>
")

find_program(FC_MATCH fc-match REQUIRED)
foreach(case
    "installed_alias|${FONTS_ALIAS_CHECK_CONF}|微软雅黑|^WenQuanYi Micro Hei/Regular/"
    "rig_alias|${CMAKE_CURRENT_SOURCE_DIR}/rig/fonts.conf|微软雅黑|^WenQuanYi Micro Hei/Regular/"
    "clock_font|${CMAKE_CURRENT_SOURCE_DIR}/rig/fonts.conf|Monospace:bold|^DejaVu Sans Mono/Bold/"
    "own_clock_font|${CMAKE_SOURCE_DIR}/data/fontconfig/quorvel-fonts.conf|Monospace:bold|^DejaVu Sans Mono/Bold/")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 conf)
  list(GET fields 2 pattern)
  list(GET fields 3 expected)
  add_test(NAME fonts.${name} COMMAND ${FC_MATCH} -f "%{family[0]}/%{style[0]}/" "${pattern}")
  set_tests_properties(fonts.${name} PROPERTIES
    ENVIRONMENT "FONTCONFIG_FILE=${conf}"
    PASS_REGULAR_EXPRESSION "${expected}"
    FAIL_REGULAR_EXPRESSION "Fontconfig error")
endforeach()

# The lock screen's own configuration against the system's, by the pixels they draw, and an
# installed lock screen finding it.
quorvel_test(e2e_fonts X SOURCES e2e_fonts.cpp)
add_dependencies(e2e_fonts quorvel)
