# Debian's armhf architecture, with g++-arm-linux-gnueabihf.
set(EDITOR_CROSS_TRIPLET arm-linux-gnueabihf)
set(EDITOR_CROSS_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
