# Cross-building for Windows x86-64 on Linux with Debian's MinGW-w64 (posix
# thread model, the one the Qt for Windows is built with):
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake \
#         -DCOMTEST_QT_WIN64=/path/to/qt-or-its-archive
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(COMTEST_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${COMTEST_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${COMTEST_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${COMTEST_MINGW}-windres)
set(CMAKE_AR ${COMTEST_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${COMTEST_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${COMTEST_MINGW}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${COMTEST_MINGW}-objdump CACHE FILEPATH "")

# Libraries, headers and packages only from the target's own tree (and the
# Qt prefix, which the project adds); programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${COMTEST_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
