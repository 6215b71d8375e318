# What a device install needs besides the programs and pictures: the manuals and the session
# autostart entry. CMAKE_INSTALL_SYSCONFDIR is "etc" below the prefix for staging installs;
# the Debian build sets it to /etc, where session managers look for autostart entries.
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/man/quorvel.1 ${CMAKE_SOURCE_DIR}/man/pellick.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/quorvel.desktop
        DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart)
