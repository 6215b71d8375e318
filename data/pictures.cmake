# make-pictures draws the four pictures committed in data/. It is not part of the normal build:
# the PNGs are sources in their own right, and a device build should not need cairo headers.
#   cmake --build BUILD --target pictures     redraws data/*.png in the source tree
pkg_check_modules(PICTURES_DEPS IMPORTED_TARGET cairo libpng)
if(PICTURES_DEPS_FOUND)
  add_executable(make-pictures EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/make-pictures.cpp)
  target_link_libraries(make-pictures PRIVATE PkgConfig::PICTURES_DEPS m)
  add_custom_target(pictures
    COMMAND make-pictures ${CMAKE_CURRENT_LIST_DIR}
    COMMENT "Drawing the lock screen's pictures into ${CMAKE_CURRENT_LIST_DIR}"
    VERBATIM)
endif()
