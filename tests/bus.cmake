# The remote-control service and the backlight, driven from outside: a second quorvel,
# dbus-send, gdbus and a raw libdbus client against the real lock screen on a private bus.
quorvel_test(e2e_bus X SOURCES e2e_bus.cpp LIBS PkgConfig::DBUS)
add_dependencies(e2e_bus quorvel)
# Preloaded into a second start to hold it between its name request and its call.
add_library(hold_service_call MODULE shims/hold_service_call.cpp)
target_link_libraries(hold_service_call PRIVATE PkgConfig::DBUS ${CMAKE_DL_LIBS})
# Outside the sanitizers: the lock screen's own runtime comes with it when it has one.
target_compile_options(hold_service_call PRIVATE -fno-sanitize=all)
target_link_options(hold_service_call PRIVATE -fno-sanitize=all)
add_dependencies(e2e_bus hold_service_call)
target_compile_definitions(e2e_bus PRIVATE HOLD_SERVICE_CALL="$<TARGET_FILE:hold_service_call>")

# The backlight's idle cycle takes ten seconds per dark period; the cases run side by side.
quorvel_test(e2e_backlight X SOURCES e2e_backlight.cpp)
add_dependencies(e2e_backlight quorvel)
