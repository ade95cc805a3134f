# The source files of each library, by layer. A new source file is added
# here, in the list of the library it belongs to.

# The component runtime (Linux): the platform's component services.
set(ZEB_RUNTIME_SOURCES
    runtime/digest.cpp runtime/library_check.cpp runtime/library_load.cpp runtime/library_open.cpp
    runtime/registry.cpp runtime/registry_file.cpp runtime/resources.cpp runtime/rt.cpp)

# C++ helpers over the contract, used on both sides of the boundary.
set(ZEB_CORE_SOURCES
    kernel/calls.cpp kernel/com.cpp kernel/variant.cpp)

# The description: tables, engines and the shell, the same on every platform.
set(ZEB_DESCRIPTION_SOURCES
    shell/data_model.cpp shell/dispatch.cpp shell/flags.cpp shell/kernel_information.cpp shell/module.cpp
    shell/names.cpp
    variables/amplifier.cpp variables/auxiliary.cpp variables/conditions.cpp variables/current_output.cpp
    variables/display.cpp variables/engine.cpp variables/filter.cpp variables/hart_comm.cpp
    variables/measured.cpp variables/process.cpp variables/pulse_freq_output.cpp variables/reader.cpp
    variables/sensor.cpp variables/service.cpp variables/status_bytes.cpp variables/status_input.cpp
    variables/status_output.cpp variables/supervision.cpp variables/system.cpp variables/totalizer.cpp
    variables/units.cpp variables/universal.cpp variables/validity.cpp variables/version.cpp
    commands/engine.cpp commands/table.cpp
    menus/engine.cpp menus/table.cpp
    methods/attributes.cpp methods/bodies.cpp methods/frame.cpp
    relations/engine.cpp relations/table.cpp
    arrays/collections.cpp arrays/engine.cpp arrays/member_binding.cpp arrays/table.cpp
    support/numeric.cpp)

# The shell's side of the platform seam on Linux (registration, resources,
# the library's own path), and the entry points of the component library.
set(ZEB_DESCRIPTION_LINUX_SOURCES
    shell/library.cpp shell/registration.cpp shell/resources.cpp)
set(ZEB_COMPONENT_ENTRY_SOURCES
    shell/entry.cpp)

# The platform seam on Windows (platform/win/).
set(ZEB_WIN_SEAM_SOURCES
    platform/win/library.cpp platform/win/registration.cpp platform/win/seam.cpp)

# The simulated device and the wire.
set(ZEB_DEVICE_SOURCES
    device/device.cpp device/frame.cpp device/hartip.cpp device/hartip_service.cpp device/responder.cpp
    device/wire.cpp)

# The reference kernel.
set(ZEB_REFKERNEL_SOURCES
    refkernel/array_objects.cpp refkernel/classes.cpp refkernel/command_objects.cpp refkernel/device_link.cpp
    refkernel/edit.cpp refkernel/hartip_types.cpp refkernel/kernel.cpp refkernel/language.cpp
    refkernel/layer.cpp refkernel/layer_items.cpp refkernel/layer_objects.cpp refkernel/menu_objects.cpp
    refkernel/method_context.cpp refkernel/method_objects.cpp refkernel/methods.cpp refkernel/object_json.cpp
    refkernel/objects.cpp refkernel/recording.cpp refkernel/transcript.cpp refkernel/user.cpp
    refkernel/value_names.cpp refkernel/variable_objects.cpp)
# The reference kernel's devices on the wire (HART-IP over sockets): on Linux
# only; on Windows a stand-in that refuses them.
set(ZEB_REFKERNEL_POSIX_SOURCES refkernel/hartip_device.cpp)
set(ZEB_REFKERNEL_WIN_SOURCES refkernel/hartip_device_win.cpp)

# ddhost: sessions, state files, the registry and the default device (all
# that the fuzz targets use of it; these call nothing in the rest of ddhost),
# then the commands and the page.
set(ZEB_DDHOST_SESSION_SOURCES
    ddhost/host.cpp ddhost/load_posix.cpp ddhost/state.cpp ddhost/state_check.cpp ddhost/codes.cpp ddhost/registry_view.cpp
    ddhost/suggest.cpp)
set(ZEB_DDHOST_SOURCES
    ddhost/about.cpp ddhost/config_device.cpp ddhost/config_diff.cpp ddhost/config_document.cpp
    ddhost/config_view.cpp ddhost/device_address.cpp ddhost/file_write.cpp ddhost/identity.cpp ddhost/identity_posix.cpp
    ddhost/image_write.cpp ddhost/menu.cpp ddhost/menu_render.cpp ddhost/methods.cpp ddhost/run_document.cpp
    ddhost/serve.cpp ddhost/show.cpp ddhost/ui_job.cpp ddhost/ui_server.cpp ddhost/ui_view.cpp ddhost/why.cpp
    ddhost/words.cpp)

# ddhost.exe (Windows): the session, export, run and identity over the
# system's component services (platform/win/host.cmake). The loading of the
# component, the identity's resources and file writing are the Windows ones.
set(ZEB_DDHOST_WIN_SOURCES
    ddhost/host.cpp ddhost/load_win.cpp ddhost/state.cpp ddhost/state_check.cpp ddhost/codes.cpp
    ddhost/suggest.cpp ddhost/identity.cpp ddhost/identity_win.cpp ddhost/methods.cpp ddhost/run_document.cpp
    ddhost/device_address.cpp ddhost/why.cpp ddhost/words.cpp ddhost/config_view.cpp ddhost/file_write_win.cpp
    platform/win/classes.cpp platform/win/seam.cpp)
