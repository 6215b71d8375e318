# Benchmark programs: the probe that measures a program from outside, the floor programs the
# figures are compared with, and the in-process handler timing. scripts/bench configures a
# Release tree with QUORVEL_BENCH=ON; normal and CI builds leave them out.
option(QUORVEL_BENCH "Build the benchmark programs" OFF)
if(QUORVEL_BENCH)
  pkg_check_modules(BENCH_X REQUIRED IMPORTED_TARGET x11 xtst xdamage)
  set(BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})

  add_executable(bench-probe ${BENCH_DIR}/probe.c)
  target_link_libraries(bench-probe PRIVATE PkgConfig::BENCH_X)

  add_executable(bench-floor-window ${BENCH_DIR}/floor-window.c)
  target_link_libraries(bench-floor-window PRIVATE PkgConfig::GTK2 PkgConfig::DBUS)

  add_executable(bench-floor-dialog ${BENCH_DIR}/floor-dialog.c)
  target_link_libraries(bench-floor-dialog PRIVATE PkgConfig::GTK2)

  add_executable(bench-echo-service ${BENCH_DIR}/echo-service.c)
  target_link_libraries(bench-echo-service PRIVATE PkgConfig::DBUS)

  add_executable(bench-bus-rtt ${BENCH_DIR}/bus-rtt.c)
  target_link_libraries(bench-bus-rtt PRIVATE PkgConfig::DBUS)

  add_executable(bench-plain-client ${BENCH_DIR}/plain-client.c)
  target_link_libraries(bench-plain-client PRIVATE PkgConfig::DBUS)

  add_executable(bench-exec-time ${BENCH_DIR}/exec-time.c)

  add_executable(bench-raise-war ${BENCH_DIR}/raise-war.c)
  target_link_libraries(bench-raise-war PRIVATE PkgConfig::BENCH_X)

  add_executable(bench-handler-time ${BENCH_DIR}/handler-time.cpp)
  target_link_libraries(bench-handler-time PRIVATE quorvel_core)

  add_custom_target(bench DEPENDS quorvel bench-probe bench-floor-window bench-floor-dialog
                                  bench-echo-service bench-bus-rtt bench-plain-client
                                  bench-exec-time bench-handler-time bench-raise-war)
  if(TARGET pellick)
    add_dependencies(bench pellick)
  endif()
endif()
