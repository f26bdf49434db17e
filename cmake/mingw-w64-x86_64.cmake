# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64-posix). The result is one static .exe that needs no DLL.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DBASZ80_WINDOWS_DEPS=build-windows/deps
# BASZ80_WINDOWS_DEPS (a CMake variable, or else the environment variable of that name)
# is the prefix that scripts/build-windows-deps.sh fills: lib/libz80ex.a and
# include/z80ex for the simulated board. Without it there is no simulator
# (-DBASZ80_SIMULATOR=OFF).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BASZ80_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: its libstdc++ has std::thread and the other C++20 pieces.
set(CMAKE_C_COMPILER ${BASZ80_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BASZ80_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BASZ80_MINGW_PREFIX}-windres)
set(CMAKE_AR ${BASZ80_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${BASZ80_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT BASZ80_WINDOWS_DEPS AND DEFINED ENV{BASZ80_WINDOWS_DEPS})
  set(BASZ80_WINDOWS_DEPS "$ENV{BASZ80_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${BASZ80_MINGW_PREFIX})
if(BASZ80_WINDOWS_DEPS)
  get_filename_component(BASZ80_WINDOWS_DEPS "${BASZ80_WINDOWS_DEPS}" ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH "${BASZ80_WINDOWS_DEPS}")
endif()
# The try_compile projects read this file again: they need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BASZ80_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: the GCC runtime, libstdc++ and winpthread.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests that cmake runs on the build machine (none today) go through wine.
find_program(BASZ80_WINE wine)
if(BASZ80_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BASZ80_WINE})
endif()
