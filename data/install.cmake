# Installs the CJK font alias where distributions keep optional fontconfig snippets. Like every
# conf.avail file it takes effect once linked into conf.d, which a device image does in its
# font setup step (or a package's postinst), so an install into a staging prefix changes nothing
# on the build machine.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fontconfig/65-quorvel-cjk-alias.conf
        DESTINATION share/fontconfig/conf.avail)

# The lock screen's own font configuration, read from its data directory at start; the build
# tree has a copy beside the pictures.
configure_file(${CMAKE_CURRENT_LIST_DIR}/fontconfig/quorvel-fonts.conf
               ${CMAKE_BINARY_DIR}/share/quorvel/fonts.conf COPYONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fontconfig/quorvel-fonts.conf DESTINATION share/quorvel RENAME fonts.conf)
