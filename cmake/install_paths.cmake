# Writes the files that name installed paths (the thumbnailer's entry and script, the service
# unit, the example configuration) at install time, from the prefix of that install: a build
# configured for one prefix and installed with "cmake --install --prefix" into another names
# the folder it was really installed in. Included from cmake_install.cmake, where
# CMAKE_INSTALL_PREFIX is the install's own prefix; the caller sets VMX_SOURCE (the dist folder),
# VMX_GENERATED (a scratch folder of the build), the relative folders VMX_REL_BINDIR,
# VMX_REL_LIBEXECDIR, VMX_REL_SYSCONFDIR, VMX_REL_DATADIR and VMX_REL_SYSTEMD, VMX_STATE_DIR and
# VMX_WITH_TOOL.
set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")

function(vmx_full_path out relative)
  if(IS_ABSOLUTE "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

vmx_full_path(VMX_BINDIR "${VMX_REL_BINDIR}")
vmx_full_path(VMX_LIBEXECDIR "${VMX_REL_LIBEXECDIR}")
# As GNUInstallDirs has it: the system's own prefixes keep their configuration in /etc, every
# other prefix inside itself.
if(NOT IS_ABSOLUTE "${VMX_REL_SYSCONFDIR}" AND (prefix STREQUAL "/usr" OR prefix STREQUAL ""))
  set(VMX_CONFIG_DIR "/${VMX_REL_SYSCONFDIR}/vmxmk")
else()
  vmx_full_path(sysconf "${VMX_REL_SYSCONFDIR}")
  set(VMX_CONFIG_DIR "${sysconf}/vmxmk")
endif()
set(VMX_THUMBNAILER "${VMX_LIBEXECDIR}/vimox-frames/vmf-thumbnailer")

# Words of a command line in a desktop entry or a unit: quoted when they hold a blank.
function(vmx_quoted out path)
  if(path MATCHES "[ \t]")
    set(${out} "\"${path}\"" PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()
vmx_quoted(VMX_THUMBNAILER_WORD "${VMX_THUMBNAILER}")
vmx_quoted(VMX_VMXMK_WORD "${VMX_BINDIR}/vmxmk")
vmx_quoted(VMX_CONFIG_NAME_WORD "${VMX_CONFIG_DIR}/vmxmk")

function(vmx_install_configured template destination type)
  get_filename_component(name "${template}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  set(scratch "${VMX_GENERATED}/${name}")
  configure_file("${template}" "${scratch}" @ONLY)
  # file(INSTALL) adds DESTDIR and records the file in the install manifest.
  file(INSTALL DESTINATION "${destination}" TYPE ${type} FILES "${scratch}")
endfunction()

if(VMX_WITH_TOOL)
  vmx_install_configured("${VMX_SOURCE}/thumbnailer/vmf-thumbnailer.in"
                         "${VMX_LIBEXECDIR}/vimox-frames" PROGRAM)
  vmx_install_configured("${VMX_SOURCE}/thumbnailer/vimox-frame.thumbnailer.in"
                         "${prefix}/${VMX_REL_DATADIR}/thumbnailers" FILE)
endif()
vmx_install_configured("${VMX_SOURCE}/systemd/vmxmk.service.in"
                       "${prefix}/${VMX_REL_SYSTEMD}" FILE)
vmx_install_configured("${VMX_SOURCE}/vmxmk.ini.in" "${VMX_CONFIG_DIR}" FILE)
