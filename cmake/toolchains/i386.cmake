# Debian's i386 architecture, with g++-i686-linux-gnu.
set(EDITOR_CROSS_TRIPLET i686-linux-gnu)
set(EDITOR_CROSS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
