# Installs the CJK font alias where distributions keep optional fontconfig snippets. Like every
# conf.avail file it takes effect once linked into conf.d, which a device image does in its
# font setup step (or a package's postinst), so an install into a staging prefix changes nothing
# on the build machine.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fontconfig/65-quorvel-cjk-alias.conf
        DESTINATION share/fontconfig/conf.avail)
