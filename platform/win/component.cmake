# The component for Windows: the same description and shell sources as on
# Linux, with the system itself as the platform (platform/win/) in place of the
# component runtime (runtime/). Included by the top-level CMakeLists.txt when
# the target is Windows (cmake --preset windows-x86_64 / windows-i686).

enable_language(RC)
set(ZEB_WIN ${PROJECT_SOURCE_DIR}/platform/win)

# The description and its entry points as on Linux, the contract's helpers,
# and the Windows side of the seam (cmake/sources.cmake).
set(ZEB_WIN_SOURCES ${ZEB_DESCRIPTION_SOURCES} ${ZEB_COMPONENT_ENTRY_SOURCES} ${ZEB_CORE_SOURCES}
    ${ZEB_WIN_SEAM_SOURCES})

# The icons, from the same pixels as the Linux build's, by a program of the
# build machine.
find_program(ZEB_HOST_CXX NAMES g++ c++ REQUIRED)
set(ZEB_RES_DIR ${PROJECT_BINARY_DIR}/resources)
add_custom_command(
    OUTPUT ${ZEB_RES_DIR}/100.ico ${ZEB_RES_DIR}/101.ico
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEB_RES_DIR}
    COMMAND ${ZEB_HOST_CXX} -std=c++20 -O1 -I${PROJECT_SOURCE_DIR} ${ZEB_WIN}/make_icons.cpp
            -o ${PROJECT_BINARY_DIR}/make_icons
    COMMAND ${PROJECT_BINARY_DIR}/make_icons ${ZEB_RES_DIR}
    DEPENDS ${ZEB_WIN}/make_icons.cpp ${PROJECT_SOURCE_DIR}/shell/art.h
    COMMENT "Making the icons")

# The type library, from our own IDL. The system's IDL files come with wine's
# development files (libwine-dev), the standard automation library with wine.
find_path(ZEB_SYSTEM_IDL unknwn.idl PATHS /usr/include/wine/wine/windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(ZEB_STDOLE2 stdole2.tlb PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
          /usr/lib/i386-linux-gnu/wine/i386-windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ZEB_WIDL_TARGET --win64)
else()
    set(ZEB_WIDL_TARGET --win32)
endif()
add_custom_command(
    OUTPUT ${ZEB_RES_DIR}/ZEBTVS_H7E2A0401.tlb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEB_RES_DIR}
    COMMAND ${ZEB_WIDL} ${ZEB_WIDL_TARGET} -t -o ${ZEB_RES_DIR}/ZEBTVS_H7E2A0401.tlb
            -I${ZEB_WIN} -I${ZEB_SYSTEM_IDL} -L${ZEB_STDOLE2} ${ZEB_WIN}/ZEBTVS_H7E2A0401.idl
    DEPENDS ${ZEB_WIN}/ZEBTVS_H7E2A0401.idl ${ZEB_WIN}/ZEBHartComps.idl
    COMMENT "Making the type library")

set_source_files_properties(${ZEB_WIN}/component.rc PROPERTIES
    OBJECT_DEPENDS "${ZEB_RES_DIR}/100.ico;${ZEB_RES_DIR}/101.ico;${ZEB_RES_DIR}/ZEBTVS_H7E2A0401.tlb")
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${ZEB_RES_DIR}")

# Everything but the registration is compiled once, for the library and for
# its test build with failing registry writes (below).
set(ZEB_WIN_REGISTRATION platform/win/registration.cpp)
list(REMOVE_ITEM ZEB_WIN_SOURCES ${ZEB_WIN_REGISTRATION})
add_library(zeb_win_objects OBJECT ${ZEB_WIN_SOURCES} ${ZEB_WIN}/component.rc)

set(ZEB_WIN_DEFINITIONS WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_include_directories(zeb_win_objects PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(zeb_win_objects PRIVATE ${ZEB_WIN_DEFINITIONS})

# zeb_win_library(TARGET FILE-NAME [DEFINITION...]): the library from those
# objects and the registration compiled with the given definitions.
function(zeb_win_library target name)
    add_library(${target} SHARED $<TARGET_OBJECTS:zeb_win_objects> ${ZEB_WIN_REGISTRATION})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE ${ZEB_WIN_DEFINITIONS} ${ARGN})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    # Exactly the four entry points, undecorated on 32-bit too; the C++
    # runtime linked in, so that the library needs only the system's own
    # libraries.
    target_link_options(${target} PRIVATE -Wl,--kill-at -static -static-libgcc -static-libstdc++)
    target_link_libraries(${target} PRIVATE ole32 oleaut32 uuid)
endfunction()
zeb_win_library(ZEBTVS_H7E2A0401 ZEBTVS_H7E2A0401)

# A host of the component for the tests under wine (host_check.exe).
add_executable(host_check ${ZEB_WIN}/host_check.cpp ${ZEB_WIN}/seam.cpp ${PROJECT_SOURCE_DIR}/kernel/com.cpp)
target_include_directories(host_check PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(host_check PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_options(host_check PRIVATE -municode -static -static-libgcc -static-libstdc++)
target_link_libraries(host_check PRIVATE ole32 oleaut32 uuid version)

# The registration failing part way, under wine (registration_check.exe): a
# test build of the 64-bit library, never installed, whose Nth registry or
# type-library write fails (ZEB_REGISTRATION_FAULTS), from the same objects.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    zeb_win_library(zeb_registration_faults ZEBTVS_H7E2A0401_faults ZEB_REGISTRATION_FAULTS)
    add_executable(registration_check ${ZEB_WIN}/registration_check.cpp)
    target_compile_definitions(registration_check PRIVATE ${ZEB_WIN_DEFINITIONS})
    target_link_options(registration_check PRIVATE -municode -static -static-libgcc -static-libstdc++)
    target_link_libraries(registration_check PRIVATE ole32 oleaut32)
endif()
