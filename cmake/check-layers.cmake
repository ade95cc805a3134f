cmake_minimum_required(VERSION 3.25)
# Checks that each layer includes only the layers below it:
#   cmake -DSOURCE_DIR=… -P cmake/check-layers.cmake
# The contract (kernel/) includes nothing else; the runtime the contract; the
# component (shell/ and the description's folders) never a host header; the
# Windows seam the contract and the shell; the host side (device/,
# refkernel/, ddhost/) never the component's internals.
set(component shell variables commands menus methods relations arrays support)
set(allowed_kernel kernel)
set(allowed_runtime kernel runtime)
foreach(layer ${component})
    set(allowed_${layer} kernel ${component})
endforeach()
# The shell is the component's side of the platform seam on Linux.
list(APPEND allowed_shell runtime)
set(allowed_platform/win kernel shell platform/win)
set(allowed_device kernel device)
set(allowed_refkernel kernel runtime device refkernel)
set(allowed_ddhost kernel runtime device refkernel ddhost)

set(failures 0)
foreach(layer kernel runtime ${component} platform/win device refkernel ddhost)
    file(GLOB files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" includes REGEX "^#include \"[a-z_/]+/[a-z_]+\\.h\"")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"(.+)/[a-z_]+\\.h\".*" "\\1" folder "${line}")
            if(NOT folder IN_LIST allowed_${layer})
                file(RELATIVE_PATH where "${SOURCE_DIR}" "${file}")
                message(SEND_ERROR "${where}: ${line}: ${layer}/ may not include ${folder}/")
                math(EXPR failures "${failures} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()
if(failures EQUAL 0)
    message(STATUS "every layer includes only what it may")
endif()
