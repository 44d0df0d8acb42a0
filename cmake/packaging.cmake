# What ships around the programs: the version header, manual pages, shell completion, the
# request server's systemd units and example configuration, file-type integration (magic entry,
# thumbnailer, AppStream data), the post-install cache refresh, Debian packages, and the tests
# of all of that.
#
# Included from the top-level CMakeLists.txt before the programs' folders, so that the version
# header is on their include path and their install rules fall into the compiler's package
# unless a folder names another component (the desktop program's folder names "trelvan"). The
# rules that need the programs' targets run at the end of the top-level folder.

set(VMX_RELEASE_DATE "2026-12-12")  # of the release PROJECT_VERSION names (AppStream, changelog)
set(VMX_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_PACKAGE_CONTACT "The Vimox frames authors <frames@vimox.example>")
# The project's web address, named by the packages and the AppStream data. Trelvan's pages come
# from elsewhere: the local site, or VMX_SITE_BASE.
set(VMX_HOMEPAGE "https://www.vimox.example" CACHE STRING "The project's web address")

# One version everywhere: --version, the about box, the AppStream release, the packages.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h
               @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)

# Two packages: "frames" (vmxmk, vmftool, the service) and "trelvan" (the desktop program).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME frames)

# The configuration folder of the service, as the packages have it (prefix /usr): /etc/vmxmk.
# The files that name installed paths are written at install time (install_paths.cmake), so
# that an install into another prefix names that prefix.
set(VMX_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vmxmk)
set(VMX_STATE_DIR /var/lib/vmxmk)
set(VMX_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/vimox-frames)

function(vmx_finish_packaging)
  set(generated ${PROJECT_BINARY_DIR}/dist)
  set(has_tool FALSE)
  set(has_desktop FALSE)
  set(has_library FALSE)
  if(TARGET vmftool)
    set(has_tool TRUE)
  endif()
  if(TARGET vimox)
    set(has_library TRUE)
  endif()
  if(TARGET Trelvan)
    set(has_desktop TRUE)
  endif()

  # Manual pages, compressed as Debian wants them.
  set(pages vmxmk.1 vmxmk.ini.5)
  if(has_tool)
    list(APPEND pages vmftool.1)
  endif()
  if(has_desktop)
    list(APPEND pages Trelvan.1)
  endif()
  if(has_library)
    list(APPEND pages vimox.3)
  endif()
  set(compressed)
  foreach(page IN LISTS pages)
    string(REGEX MATCH "[0-9]$" section ${page})
    # The heading names the release and its date.
    configure_file(${VMX_DIST_DIR}/man/${page} ${generated}/man/${page} @ONLY)
    set(out ${generated}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND gzip -9 -n -c ${generated}/man/${page} > ${out}
      DEPENDS ${generated}/man/${page}
      VERBATIM)
    list(APPEND compressed ${out})
    set(component frames)
    if(page STREQUAL "Trelvan.1")
      set(component trelvan)
    elseif(page STREQUAL "vimox.3")
      set(component vimox_dev)
    endif()
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()
  add_custom_target(vmx_manual_pages ALL DEPENDS ${compressed})
  # Every function of the library is a page of its own name, a link to vimox(3), so that
  # `man vimox_render` shows it; the names are the symbols the library exports.
  if(has_library)
    file(STRINGS ${VMX_DIST_DIR}/debian/libvimox${PROJECT_VERSION_MAJOR}.symbols exported
         REGEX "^ vimox_[a-z_]*@")
    foreach(line IN LISTS exported)
      string(REGEX REPLACE "^ (vimox_[a-z_]*)@.*" "\\1" function "${line}")
      file(CREATE_LINK vimox.3.gz ${generated}/man/${function}.3.gz SYMBOLIC)
      install(FILES ${generated}/man/${function}.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
              COMPONENT vimox_dev)
    endforeach()
  endif()

  # The compiler's package.
  if(has_tool)
    install(TARGETS vmftool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT frames)
    install(FILES ${VMX_DIST_DIR}/completion/vmftool
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT frames)
    install(FILES ${VMX_DIST_DIR}/completion/vmftool.fish
            DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT frames)
    install(FILES ${VMX_DIST_DIR}/completion/_vmftool
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT frames)
  endif()
  install(FILES ${VMX_DIST_DIR}/completion/vmxmk
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT frames)
  # Tags that are the format's own spelling, each explained in the file.
  install(FILES ${VMX_DIST_DIR}/debian/vimox-frames.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vimox-frames
          COMPONENT frames)
  install(FILES ${VMX_DIST_DIR}/completion/vmxmk.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT frames)
  install(FILES ${VMX_DIST_DIR}/completion/_vmxmk
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT frames)
  install(FILES ${VMX_DIST_DIR}/vimox.magic DESTINATION ${VMX_DATA_DESTINATION}
          COMPONENT frames)
  install(FILES ${VMX_DIST_DIR}/vimox-frames.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          COMPONENT frames)
  install(FILES ${VMX_DIST_DIR}/systemd/vmxmk.socket DESTINATION lib/systemd/system
          COMPONENT frames)
  install(CODE "
    set(VMX_SOURCE \"${VMX_DIST_DIR}\")
    set(VMX_GENERATED \"${generated}/installed\")
    set(VMX_REL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(VMX_REL_LIBEXECDIR \"${CMAKE_INSTALL_LIBEXECDIR}\")
    set(VMX_REL_SYSCONFDIR \"${CMAKE_INSTALL_SYSCONFDIR}\")
    set(VMX_REL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    set(VMX_REL_SYSTEMD lib/systemd/system)
    set(VMX_STATE_DIR \"${VMX_STATE_DIR}\")
    set(VMX_WITH_TOOL ${has_tool})
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/install_paths.cmake\")" COMPONENT frames)
  vmx_package_documents(vimox-frames frames)
  # The library's packages: libvimox1 (the shared library), libvimox-dev (header, pkg-config
  # file, the link and vimox(3)) and python3-vimox; their folders install the files.
  if(has_library)
    vmx_package_documents(libvimox${PROJECT_VERSION_MAJOR} vimox_lib)
    vmx_package_documents(libvimox-dev vimox_dev)
    vmx_package_documents(python3-vimox vimox_python)
  endif()

  # The desktop program's package: its folder installs the program, the page, the desktop file
  # and the icons.
  if(has_desktop)
    configure_file(${VMX_DIST_DIR}/org.vimox.trelvan.metainfo.xml.in
                   ${generated}/org.vimox.trelvan.metainfo.xml @ONLY)
    install(FILES ${generated}/org.vimox.trelvan.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT trelvan)
    vmx_package_documents(trelvan trelvan)
  endif()

  # Installed straight into a prefix (no DESTDIR, so not for a package, whose installation
  # runs the system's triggers), the desktop's caches are refreshed for it. Last, so that it
  # sees every file.
  install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      set(VMX_DATA_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
      include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/refresh_caches.cmake\")
    endif()" ALL_COMPONENTS)

  vmx_debian_packages(${has_desktop} ${has_library})
  if(BUILD_TESTING)
    vmx_packaging_tests(${has_tool} ${has_desktop})
  endif()
endfunction()

# The licence as the package's copyright file, and the changelog Debian wants beside it.
function(vmx_package_documents package component)
  set(VMX_PACKAGE ${package})
  execute_process(COMMAND date -u -R -d ${VMX_RELEASE_DATE}
                  OUTPUT_VARIABLE VMX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(changelog ${PROJECT_BINARY_DIR}/dist/doc/${package}/changelog)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND gzip -9 -n -c ${changelog} > ${changelog}.gz
    DEPENDS ${changelog}
    VERBATIM)
  add_custom_target(vmx_changelog_${component} ALL DEPENDS ${changelog}.gz)
  set(destination ${CMAKE_INSTALL_DATADIR}/doc/${package})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${destination} RENAME copyright
          COMPONENT ${component})
  install(FILES ${changelog}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()

function(vmx_debian_packages has_desktop has_library)
  set(CPACK_PACKAGE_NAME vimox-frames)
  set(CPACK_PACKAGE_VENDOR "The Vimox frames authors")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  # Files under /etc are installed by their absolute path.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL frames)
  if(has_desktop)
    list(APPEND CPACK_COMPONENTS_ALL trelvan)
  endif()
  if(has_library)
    list(APPEND CPACK_COMPONENTS_ALL vimox_lib vimox_dev vimox_python)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VMX_HOMEPAGE})
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)

  set(CPACK_DEBIAN_FRAMES_PACKAGE_NAME vimox-frames)
  # vmftool draws frames with libvips (dpkg-shlibdeps finds it too; named so that the version
  # the renderer was written against is the least accepted).
  set(CPACK_DEBIAN_FRAMES_PACKAGE_DEPENDS "libvips42 (>= 8.14)")
  set(CPACK_DEBIAN_FRAMES_PACKAGE_SUGGESTS "file")
  string(CONCAT CPACK_COMPONENT_FRAMES_DESCRIPTION
      "Vimox frame compiler and tool\n"
      "vmxmk compiles an XML frame definition and a photo into a binary frame\n"
      "file (.vmf) for the Vimox photo editor, one at a time or as numbered jobs\n"
      "served on the loopback address (systemd units included). vmftool checks\n"
      "definitions, decodes frame files, gives the definition back and draws\n"
      "the frame as a preview.")
  set(conffiles ${PROJECT_BINARY_DIR}/dist/deb-frames/conffiles)
  file(WRITE ${conffiles} "${VMX_CONFIG_DIR}/vmxmk.ini\n")
  # The maintainer scripts enable the request server's socket, stop the units on removal and
  # delete the server's state on purge.
  set(CPACK_DEBIAN_FRAMES_PACKAGE_CONTROL_EXTRA ${conffiles} ${VMX_DIST_DIR}/debian/postinst
      ${VMX_DIST_DIR}/debian/prerm ${VMX_DIST_DIR}/debian/postrm)
  set(CPACK_DEBIAN_FRAMES_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_FRAMES_PACKAGE_DEPENDS "init-system-helpers (>= 1.54~)")

  # The library, its development files and the Python module. The module's dependency on the
  # library is named here: dpkg-shlibdeps knows no library that is not installed yet.
  set(library libvimox${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_VIMOX_LIB_PACKAGE_NAME ${library})
  set(CPACK_DEBIAN_VIMOX_LIB_PACKAGE_SECTION libs)
  # Its shlibs file, for the packages built against it, and the trigger that refreshes the
  # dynamic linker's cache (cmake/ldconfig_trigger.cmake takes out CPack's ldconfig calls).
  set(control ${PROJECT_BINARY_DIR}/dist/deb-vimox-lib)
  file(WRITE ${control}/shlibs
       "libvimox ${PROJECT_VERSION_MAJOR} ${library} (>= ${PROJECT_VERSION})\n")
  file(WRITE ${control}/triggers "activate-noawait ldconfig\n")
  # The symbols file records each exported symbol and the version that first had it, so that
  # programs built against the library depend on no newer one than they need (lib/exports_test.sh
  # holds the library's exports to it).
  configure_file(${VMX_DIST_DIR}/debian/${library}.symbols ${control}/symbols COPYONLY)
  set(CPACK_DEBIAN_VIMOX_LIB_PACKAGE_CONTROL_EXTRA
      "${control}/shlibs;${control}/symbols;${control}/triggers")
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ldconfig_trigger.cmake)
  string(CONCAT CPACK_COMPONENT_VIMOX_LIB_DESCRIPTION
      "Vimox frame library\n"
      "libvimox compiles XML frame definitions and photos into Vimox frame files\n"
      "(.vmf) byte for byte as vmxmk does, checks definitions, decodes frame files\n"
      "and writes their definitions back, behind a C interface.")
  set(CPACK_DEBIAN_VIMOX_DEV_PACKAGE_NAME libvimox-dev)
  set(CPACK_DEBIAN_VIMOX_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_VIMOX_DEV_PACKAGE_DEPENDS "${library} (= ${PROJECT_VERSION})")
  string(CONCAT CPACK_COMPONENT_VIMOX_DEV_DESCRIPTION
      "Vimox frame library: development files\n"
      "The headers vimox.h and vimox_version.h, the pkg-config file and the manual\n"
      "pages for programs that compile, check, decode and render Vimox frame files\n"
      "with libvimox.")
  set(CPACK_DEBIAN_VIMOX_PYTHON_PACKAGE_NAME python3-vimox)
  set(CPACK_DEBIAN_VIMOX_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_VIMOX_PYTHON_PACKAGE_SHLIBDEPS OFF)
  # Its bytecode compiled on installation and removed before the files go, so a purge leaves no
  # __pycache__.
  set(CPACK_DEBIAN_VIMOX_PYTHON_PACKAGE_CONTROL_EXTRA
      "${VMX_DIST_DIR}/debian/python3-vimox/postinst;${VMX_DIST_DIR}/debian/python3-vimox/prerm")
  set(CPACK_DEBIAN_VIMOX_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_VIMOX_PYTHON_PACKAGE_DEPENDS
      "${library} (= ${PROJECT_VERSION}), libc6, ${VMX_PYTHON_DEPENDS}")
  string(CONCAT CPACK_COMPONENT_VIMOX_PYTHON_DESCRIPTION
      "Vimox frame library: Python 3 module\n"
      "The module vimox compiles, checks and decodes Vimox frame files with\n"
      "libvimox, in the interpreter's process: compile, check, decode, to_xml and\n"
      "schema, with errors as exceptions carrying vmxmk's result code.")

  set(CPACK_DEBIAN_TRELVAN_PACKAGE_NAME trelvan)
  set(CPACK_DEBIAN_TRELVAN_PACKAGE_RECOMMENDS fonts-wqy-microhei)
  string(CONCAT CPACK_COMPONENT_TRELVAN_DESCRIPTION
      "Vimox frame authoring host\n"
      "Trelvan shows an HTML authoring page where scene frames are designed around\n"
      "a photo, compiles the finished design into a frame file (.vmf) and offers\n"
      "to open it in the Vimox photo editor.")
  include(CPack)
endfunction()

function(vmx_packaging_tests has_tool has_desktop)
  set(tests ${VMX_DIST_DIR}/tests)
  set(tool "")
  if(has_tool)
    set(tool $<TARGET_FILE:vmftool>)
  endif()
  set(desktop "")
  if(has_desktop)
    set(desktop $<TARGET_FILE:Trelvan>)
  endif()

  add_test(NAME vmxmk_help_and_version
           COMMAND bash ${tests}/options.sh $<TARGET_FILE:vmxmk> "${desktop}" ${PROJECT_VERSION}
                   ${PROJECT_SOURCE_DIR}/examples)
  if(has_tool)
    add_test(NAME man_examples
             COMMAND bash ${tests}/man_examples.sh $<TARGET_FILE:vmxmk> ${tool}
                     ${PROJECT_SOURCE_DIR} ${VMX_DIST_DIR}/man/vmxmk.1 ${VMX_DIST_DIR}/man/vmftool.1)
  endif()
  add_test(NAME install_check
           COMMAND bash ${tests}/install_check.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                   ${CMAKE_INSTALL_PREFIX} $<TARGET_FILE:vmxmk> "${tool}" ${has_desktop})
  add_test(NAME thumbnailer_bounds
           COMMAND bash ${tests}/thumbnailer_bounds.sh ${PROJECT_SOURCE_DIR})
  add_test(NAME vmxmk_socket_activation
           COMMAND bash ${tests}/socket_activation.sh $<TARGET_FILE:vmxmk>
                   $<TARGET_FILE:vmxmk_lb_client> ${PROJECT_SOURCE_DIR}/examples)
  set_tests_properties(install_check vmxmk_socket_activation PROPERTIES SKIP_RETURN_CODE 77)
  set_tests_properties(install_check PROPERTIES TIMEOUT 300)
  if(VMX_SANITIZE)
    set_tests_properties(install_check PROPERTIES ENVIRONMENT VMX_SANITIZE=1)
  endif()

  add_executable(vmxmk_lb_client ${VMX_DIST_DIR}/lb/lb_client.cc)
  find_package(Threads REQUIRED)
  target_include_directories(vmxmk_lb_client PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(vmxmk_lb_client PRIVATE Threads::Threads)
  add_test(NAME vmxmk_load_balanced
           COMMAND bash ${VMX_DIST_DIR}/lb/lb_test.sh $<TARGET_FILE:vmxmk>
                   $<TARGET_FILE:vmxmk_lb_client>)
  set_tests_properties(vmxmk_load_balanced PROPERTIES LABELS lb SKIP_RETURN_CODE 77 TIMEOUT 900)
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vmx_finish_packaging)
