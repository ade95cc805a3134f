# ddhost.exe: the host for 64-bit Windows (preset windows-host). The
# reference kernel, the simulated device and the host's export, run and
# identity, over the system's component services; the component itself is
# the registered DLL of preset windows-x86_64, loaded through COM only.
# Built with the posix-thread compilers (the kernel's object table locks a
# std::mutex) and linked statically, so that it needs no compiler runtime DLL.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    message(FATAL_ERROR "ddhost.exe is built for 64-bit Windows only")
endif()

# The header-only libraries of the build machine (Debian's nlohmann-json3-dev
# and libcli11-dev), seen through a folder of their own so that no other
# header of the build machine is.
find_path(ZEB_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(ZEB_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ZEB_HOST_INCLUDE ${PROJECT_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${ZEB_HOST_INCLUDE})
file(CREATE_LINK ${ZEB_JSON_INCLUDE}/nlohmann ${ZEB_HOST_INCLUDE}/nlohmann SYMBOLIC)
file(CREATE_LINK ${ZEB_CLI11_INCLUDE}/CLI ${ZEB_HOST_INCLUDE}/CLI SYMBOLIC)

set(ZEB_DEFAULT_DEVICE ${PROJECT_SOURCE_DIR}/ddhost/default-device.json)
file(READ ${ZEB_DEFAULT_DEVICE} ZEB_DEFAULT_DEVICE_JSON)
configure_file(${PROJECT_SOURCE_DIR}/ddhost/default_device.cpp.in ${PROJECT_BINARY_DIR}/generated/default_device.cpp
               @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZEB_DEFAULT_DEVICE})

add_executable(ddhost ddhost/main_win.cpp ${ZEB_DDHOST_WIN_SOURCES} ${ZEB_CORE_SOURCES} ${ZEB_DEVICE_SOURCES}
                      ${ZEB_REFKERNEL_SOURCES} ${ZEB_REFKERNEL_WIN_SOURCES}
                      ${PROJECT_BINARY_DIR}/generated/default_device.cpp)
target_include_directories(ddhost PRIVATE ${PROJECT_SOURCE_DIR} ${ZEB_HOST_INCLUDE})
target_compile_definitions(ddhost PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# As in preset release: gcc 12's -O3 reports copies of a string into itself
# in the standard library's code as overlapping (a false alarm).
target_compile_options(ddhost PRIVATE -Wno-error=restrict)
target_link_options(ddhost PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(ddhost PRIVATE ole32 oleaut32 uuid version)
