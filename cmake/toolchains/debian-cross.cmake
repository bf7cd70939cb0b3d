# A build with one of Debian's cross compilers (g++-<triplet>), for the
# architecture whose toolchain file includes this one after it has set
# EDITOR_CROSS_TRIPLET and EDITOR_CROSS_PROCESSOR:
#
#   cmake -S . -B build-cross/arm64 -G Ninja -DEDITOR_TESTS=OFF \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${EDITOR_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${EDITOR_CROSS_TRIPLET}-g++)
set(CMAKE_C_COMPILER ${EDITOR_CROSS_TRIPLET}-gcc)
# Libraries and headers of the target, programs of this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${EDITOR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
