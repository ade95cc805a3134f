# Installation and packaging.
#
# Layout under the prefix (LIBDIR is lib/<multiarch> where the toolchain names
# one, e.g. lib/x86_64-linux-gnu on Debian):
#
#   LIBDIR/zeb/servers/libZEBTVS_H7E2A0401.so*   the component (in-process server)
#   LIBDIR/libzebrt.so                           the component runtime
#   LIBDIR/libzebcore.a                          C++ helpers over the kernel contract
#   LIBDIR/libzebref.a, LIBDIR/libzebdevice.a    the reference kernel and its simulated device
#   include/zeb/{kernel,runtime,refkernel,device}/   their headers
#   LIBDIR/cmake/zeb_velqor40/                   find_package(zeb_velqor40)
#   LIBDIR/pkgconfig/zeb_velqor40{,-refkernel}.pc
#   bin/ddhost, share/man/man1/ddhost.1, share/bash-completion/completions/ddhost
#   share/doc/zeb-velqor40/{README.md,docs/,examples/}
#
# Two install components, one Debian package each: `runtime` (the component,
# libzebrt, ddhost and the documents) and `dev` (headers, static libraries,
# the CMake package, pkg-config files and the example host), so that a
# machine that only runs hosts pulls no development packages.
#
# Every path is relative to the prefix, so an installed tree can be moved:
# ddhost finds libzebrt and the component through $ORIGIN, the package
# configuration and the pkg-config files through their own location.

if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (LIBDIR)")
endif()
set(CMAKE_INSTALL_DOCDIR "share/doc/zeb-velqor40" CACHE PATH "Documentation root (DOCDIR)")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEB_INSTALL_SERVERDIR "${CMAKE_INSTALL_LIBDIR}/zeb/servers" CACHE PATH
    "Folder of in-process server libraries, relative to the prefix")
set(ZEB_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/zeb")
set(ZEB_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/zeb_velqor40")
set(ZEB_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(dir CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR ZEB_INSTALL_SERVERDIR)
    if(IS_ABSOLUTE "${${dir}}")
        message(FATAL_ERROR "${dir} must be relative to the prefix (the installed tree finds itself through relative paths)")
    endif()
endforeach()

# Relative path from one installed folder to another.
function(zeb_relative out from to)
    file(RELATIVE_PATH rel "/prefix/${from}" "/prefix/${to}")
    if(rel STREQUAL "")
        set(rel ".")
    endif()
    set(${out} "${rel}" PARENT_SCOPE)
endfunction()

zeb_relative(ZEB_SERVERS_TO_LIBDIR "${ZEB_INSTALL_SERVERDIR}" "${CMAKE_INSTALL_LIBDIR}")
set_target_properties(ZEBTVS_H7E2A0401 PROPERTIES INSTALL_RPATH "$ORIGIN/${ZEB_SERVERS_TO_LIBDIR}")
install(TARGETS ZEBTVS_H7E2A0401 LIBRARY DESTINATION "${ZEB_INSTALL_SERVERDIR}" COMPONENT runtime)

# Libraries and headers for host authors.
add_library(zebheaders INTERFACE)
target_include_directories(zebheaders INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:${ZEB_INSTALL_INCLUDEDIR}>)
foreach(t zebrt zebcore)
    target_include_directories(${t} PUBLIC $<INSTALL_INTERFACE:${ZEB_INSTALL_INCLUDEDIR}>)
endforeach()
set_target_properties(zebheaders PROPERTIES EXPORT_NAME headers)
set_target_properties(zebrt PROPERTIES EXPORT_NAME rt)
set_target_properties(zebcore PROPERTIES EXPORT_NAME core)
set_target_properties(zebdevice PROPERTIES EXPORT_NAME device)
set_target_properties(zebref PROPERTIES EXPORT_NAME ref)
install(TARGETS zebheaders zebrt zebcore zebdevice zebref EXPORT zeb_velqor40-targets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT dev)
# Headers that only their own library's sources include (the runtime's
# loader internals, whose functions the library does not export, and the
# reference kernel's object and proxy machinery) are not installed.
set(ZEB_INTERNAL_HEADERS
    runtime/digest.h runtime/library_check.h runtime/library_open.h runtime/registry_file.h
    refkernel/layer_call.h refkernel/object_impl.h)
foreach(dir kernel runtime refkernel device)
    set(excluded)
    foreach(h ${ZEB_INTERNAL_HEADERS})
        get_filename_component(hdir ${h} DIRECTORY)
        get_filename_component(hname ${h} NAME)
        if(hdir STREQUAL dir)
            list(APPEND excluded PATTERN ${hname} EXCLUDE)
        endif()
    endforeach()
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}/" DESTINATION "${ZEB_INSTALL_INCLUDEDIR}/${dir}" COMPONENT dev
        FILES_MATCHING PATTERN "*.h" ${excluded})
endforeach()

# ddhost: $ORIGIN-relative paths to libzebrt and to the servers folder, which
# it searches for the component when none lies beside it (the build tree).
if(ZEB_BUILD_HOST)
    zeb_relative(ZEB_BINDIR_TO_LIBDIR "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_LIBDIR}")
    zeb_relative(ZEB_BINDIR_TO_SERVERS "${CMAKE_INSTALL_BINDIR}" "${ZEB_INSTALL_SERVERDIR}")
    set_target_properties(ddhost PROPERTIES INSTALL_RPATH "$ORIGIN/${ZEB_BINDIR_TO_LIBDIR}")
    target_compile_definitions(ddhostsession PRIVATE ZEB_SERVERS_FROM_BINDIR="${ZEB_BINDIR_TO_SERVERS}")
    install(TARGETS ddhost RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime)
    install(FILES ddhost/ddhost.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT runtime)
    install(FILES ddhost/ddhost.bash-completion
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME ddhost COMPONENT runtime)
endif()

# The README and every document beside it, where the README's links find them.
install(FILES README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT runtime)
install(DIRECTORY docs/ DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs" COMPONENT runtime FILES_MATCHING PATTERN "*.md"
        PATTERN "*.png")
install(DIRECTORY examples/ DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples" COMPONENT dev)

# find_package(zeb_velqor40): the targets, and where the component lies.
install(EXPORT zeb_velqor40-targets NAMESPACE zeb:: DESTINATION "${ZEB_INSTALL_CMAKEDIR}" COMPONENT dev)
set(ZEB_COMPONENT_INSTALLED "${ZEB_INSTALL_SERVERDIR}/libZEBTVS_H7E2A0401.so.${PROJECT_VERSION_MAJOR}")
set(ZEB_DDHOST_INSTALLED "${CMAKE_INSTALL_BINDIR}/ddhost")
configure_package_config_file(cmake/zeb_velqor40-config.cmake.in
    "${PROJECT_BINARY_DIR}/package/zeb_velqor40-config.cmake"
    INSTALL_DESTINATION "${ZEB_INSTALL_CMAKEDIR}"
    PATH_VARS ZEB_INSTALL_SERVERDIR ZEB_COMPONENT_INSTALLED ZEB_DDHOST_INSTALLED ZEB_INSTALL_INCLUDEDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/zeb_velqor40-config-version.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/zeb_velqor40-config.cmake"
    "${PROJECT_BINARY_DIR}/package/zeb_velqor40-config-version.cmake"
    DESTINATION "${ZEB_INSTALL_CMAKEDIR}" COMPONENT dev)

# pkg-config: zeb_velqor40 (runtime and contract helpers) and
# zeb_velqor40-refkernel (the reference kernel on top).
zeb_relative(ZEB_PKGCONFIG_TO_PREFIX "${ZEB_INSTALL_PKGCONFIGDIR}" ".")
foreach(pc zeb_velqor40 zeb_velqor40-refkernel)
    configure_file("cmake/${pc}.pc.in" "${PROJECT_BINARY_DIR}/package/${pc}.pc" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/package/${pc}.pc" DESTINATION "${ZEB_INSTALL_PKGCONFIGDIR}" COMPONENT dev)
endforeach()

# The Debian packages: cpack in the build folder makes
#   zeb-velqor40          the component, libzebrt, ddhost and the documents
#   zeb-velqor40-dev      what host authors build against
#   zeb-velqor40-dbgsym   the debug information of the first (a .ddeb)
# The packaged programs and libraries are stripped: their debug information
# goes to the -dbgsym package (found through their build id), and the static
# libraries lose theirs, as Debian's own -dev packages do.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeb-velqor40)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "zeb_velqor40 developers <zeb-velqor40@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME zeb-velqor40)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME zeb-velqor40-dev)
# Each package's description: its summary line, then the text.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Velqor 40 device description component, its runtime and ddhost
The device-description component of the Velqor 40 Coriolis mass flowmeter (HART), an in-process server library that a kernel loads; the component runtime libzebrt; and ddhost, a command-line host, with its manual page, bash completion and documentation.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Velqor 40 device description: files for host authors
The kernel contract, the headers and static libraries of the runtime's helpers and of the reference kernel with its simulated device, a CMake package and pkg-config files, and an example host.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# libzebrt ships in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/bin")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
# The reference kernel's headers include nlohmann/json.hpp, so building a host
# against them needs it (find_package(zeb_velqor40) fails without it as soon as
# a host links zeb::ref); the compiler and build tools are the user's choice.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "zeb-velqor40 (= ${PROJECT_VERSION}), nlohmann-json3-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "g++, cmake, pkg-config")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/strip-archives.cmake")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/package")
include(CPack)
