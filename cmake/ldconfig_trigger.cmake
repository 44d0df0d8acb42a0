# Run by CPack after it has built the Debian packages (CPACK_POST_BUILD_SCRIPTS): the shared
# library's package gets its dynamic linker cache refreshed by dpkg's ldconfig trigger (its
# control files carry "triggers"), so the maintainer scripts CPack adds to call ldconfig, which
# Debian no longer wants, are taken out again. Nothing else in the package changes.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  if(NOT name MATCHES "^libvimox[0-9]+_")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
