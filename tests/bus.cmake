# The remote-control service and the backlight, driven from outside: a second quorvel,
# dbus-send, gdbus and a raw libdbus client against the real lock screen on a private bus.
quorvel_test(e2e_bus X SOURCES e2e_bus.cpp LIBS PkgConfig::DBUS)
add_dependencies(e2e_bus quorvel)

# The backlight's idle cycle takes ten seconds per dark period; the cases run side by side.
quorvel_test(e2e_backlight X SOURCES e2e_backlight.cpp)
add_dependencies(e2e_backlight quorvel)
