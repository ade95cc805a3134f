# Cross build for Windows with Debian's mingw-w64 (g++-mingw-w64-i686 or
# g++-mingw-w64-x86-64, mingw-w64-tools for widl); included by
# toolchain-mingw-<processor>.cmake once it has set CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)
set(ZEB_MINGW_PREFIX ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEB_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${ZEB_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${ZEB_MINGW_PREFIX}-windres)
set(ZEB_WIDL ${ZEB_MINGW_PREFIX}-widl)
set(CMAKE_FIND_ROOT_PATH /usr/${ZEB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
