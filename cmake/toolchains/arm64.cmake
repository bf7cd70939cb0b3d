# Debian's arm64 architecture, with g++-aarch64-linux-gnu.
set(EDITOR_CROSS_TRIPLET aarch64-linux-gnu)
set(EDITOR_CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
