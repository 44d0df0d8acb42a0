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

# The configuration folder of the service. A /usr prefix keeps it in /etc, as GNUInstallDirs
# says; any other prefix keeps it inside the prefix, so that an install into a home folder
# stays there.
string(FIND "${CMAKE_INSTALL_FULL_SYSCONFDIR}" "${CMAKE_INSTALL_PREFIX}/" vmx_sysconf_in_prefix)
if(vmx_sysconf_in_prefix EQUAL 0)
  set(VMX_CONFIG_DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/vmxmk)
else()
  set(VMX_CONFIG_DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vmxmk)
endif()
set(VMX_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vmxmk)
set(VMX_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(VMX_STATE_DIR /var/lib/vmxmk)
set(VMX_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/vimox-frames)
set(VMX_THUMBNAILER ${CMAKE_INSTALL_FULL_LIBEXECDIR}/vimox-frames/vmf-thumbnailer)

function(vmx_finish_packaging)
  set(generated ${PROJECT_BINARY_DIR}/dist)
  set(has_tool FALSE)
  set(has_desktop FALSE)
  if(TARGET vmftool)
    set(has_tool TRUE)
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
  set(compressed)
  foreach(page IN LISTS pages)
    string(REGEX MATCH "[0-9]$" section ${page})
    set(out ${generated}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man
      COMMAND gzip -9 -n -c ${VMX_DIST_DIR}/man/${page} > ${out}
      DEPENDS ${VMX_DIST_DIR}/man/${page}
      VERBATIM)
    list(APPEND compressed ${out})
    set(component frames)
    if(page STREQUAL "Trelvan.1")
      set(component trelvan)
    endif()
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()
  add_custom_target(vmx_manual_pages ALL DEPENDS ${compressed})

  # The compiler's package.
  if(has_tool)
    install(TARGETS vmftool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT frames)
    install(FILES ${VMX_DIST_DIR}/completion/vmftool
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT frames)
    configure_file(${VMX_DIST_DIR}/thumbnailer/vmf-thumbnailer.in
                   ${generated}/vmf-thumbnailer @ONLY)
    configure_file(${VMX_DIST_DIR}/thumbnailer/vimox-frame.thumbnailer.in
                   ${generated}/vimox-frame.thumbnailer @ONLY)
    install(PROGRAMS ${generated}/vmf-thumbnailer
            DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vimox-frames COMPONENT frames)
    install(FILES ${generated}/vimox-frame.thumbnailer
            DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers COMPONENT frames)
  endif()
  install(FILES ${VMX_DIST_DIR}/completion/vmxmk
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT frames)
  install(FILES ${VMX_DIST_DIR}/vimox.magic DESTINATION ${VMX_DATA_DESTINATION}
          COMPONENT frames)
  configure_file(${VMX_DIST_DIR}/systemd/vmxmk.service.in ${generated}/vmxmk.service @ONLY)
  install(FILES ${generated}/vmxmk.service ${VMX_DIST_DIR}/systemd/vmxmk.socket
          DESTINATION lib/systemd/system COMPONENT frames)
  configure_file(${VMX_DIST_DIR}/vmxmk.ini.in ${generated}/vmxmk.ini @ONLY)
  install(FILES ${generated}/vmxmk.ini DESTINATION ${VMX_CONFIG_DESTINATION} COMPONENT frames)
  vmx_package_documents(vimox-frames frames)

  # The desktop program's package: its folder installs the program, the page, the desktop file,
  # the icons and the MIME type.
  if(has_desktop)
    configure_file(${VMX_DIST_DIR}/org.vimox.Trelvan.metainfo.xml.in
                   ${generated}/org.vimox.Trelvan.metainfo.xml @ONLY)
    install(FILES ${generated}/org.vimox.Trelvan.metainfo.xml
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

  vmx_debian_packages(${has_desktop})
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

function(vmx_debian_packages has_desktop)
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
  set(CPACK_DEBIAN_FRAMES_PACKAGE_CONTROL_EXTRA ${conffiles})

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
  add_test(NAME install_check
           COMMAND bash ${tests}/install_check.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                   ${CMAKE_INSTALL_PREFIX} $<TARGET_FILE:vmxmk> "${tool}" ${has_desktop})
  add_test(NAME vmxmk_socket_activation
           COMMAND bash ${tests}/socket_activation.sh $<TARGET_FILE:vmxmk>
                   $<TARGET_FILE:vmxmk_lb_client> ${PROJECT_SOURCE_DIR}/examples)
  set_tests_properties(install_check vmxmk_socket_activation PROPERTIES SKIP_RETURN_CODE 77)
  set_tests_properties(install_check PROPERTIES TIMEOUT 300)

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
