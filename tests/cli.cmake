# The programs' command lines as a user meets them without a desktop: help, version and the
# usage line, by exit status and stream (tests/cli_check.sh). Beside them, the one version
# number: CMake's project version must be the one debian/changelog and the manuals carry,
# and the manuals must render without a warning from the formatter.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME cli.quorvel COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_check.sh
           ${PROJECT_VERSION} quorvel $<TARGET_FILE:quorvel>)
  if(TARGET pellick)
    add_test(NAME cli.pellick COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_check.sh
             ${PROJECT_VERSION} pellick $<TARGET_FILE:pellick> ${XRUN})
  endif()
endif()

add_test(NAME version.matches COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/version_check.sh
         ${PROJECT_VERSION} ${CMAKE_SOURCE_DIR})

find_program(MAN_PROGRAM man)
foreach(page quorvel pellick)
  # A UTF-8 locale, as on the device: the prompts' Chinese characters have no ASCII form.
  add_test(NAME man.${page} COMMAND sh -c
           "out=$(MANWIDTH=80 LC_ALL=C.UTF-8 \"$1\" --warnings -l \"$2\" 2>&1 >/dev/null) || exit 1; [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
           man-check ${MAN_PROGRAM} ${CMAKE_SOURCE_DIR}/man/${page}.1)
endforeach()
