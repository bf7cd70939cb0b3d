# 64-bit Windows, with Debian's mingw-w64 cross compiler in its posix
# threads variant (g++-mingw-w64-x86-64-posix: GoogleTest needs std::mutex,
# which the win32 variant lacks):
#
#   cmake -S . -B build-windows -G Ninja -DEDITOR_TESTS=OFF \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-x86_64.cmake
#
# Linked statically, the programs import nothing but KERNEL32, msvcrt and
# ADVAPI32, which every Windows has, and run under wine64 here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(EDITOR_CROSS_TRIPLET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${EDITOR_CROSS_TRIPLET}-g++-posix)
set(CMAKE_C_COMPILER ${EDITOR_CROSS_TRIPLET}-gcc-posix)
set(CMAKE_RC_COMPILER ${EDITOR_CROSS_TRIPLET}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Libraries and headers of the target, programs of this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${EDITOR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
