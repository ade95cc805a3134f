# Cross build for x86_64 Windows with the posix-thread variant of Debian's
# mingw-w64 compilers, whose C++ library has std::mutex (the win32 variant,
# which builds the component, has not). Used for ddhost.exe alone.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
set(CMAKE_C_COMPILER ${ZEB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEB_MINGW_PREFIX}-g++-posix)
