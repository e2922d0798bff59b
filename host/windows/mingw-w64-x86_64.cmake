# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, which std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LIRRA_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${LIRRA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LIRRA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LIRRA_MINGW}-windres)
set(CMAKE_AR ${LIRRA_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${LIRRA_MINGW}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the Windows sysroot only, programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${LIRRA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
