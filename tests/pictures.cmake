# The lock screen's PNG reader against the toolkit's loader and pixbuf drawing, in-process on
# the rig's display (the pixmaps are compared as the X server holds them).
quorvel_test(gui_pictures X SOURCES gui_pictures.cpp LIBS quorvel_core)
