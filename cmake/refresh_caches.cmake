# Refreshes the desktop's caches of the data folder VMX_DATA_DIR after an install into it: the
# MIME database, the desktop files' MIME cache and the icon cache. A missing tool or folder is
# passed over; the install itself has succeeded either way.
#   cmake -DVMX_DATA_DIR=<prefix>/share -P refresh_caches.cmake
if(NOT VMX_DATA_DIR)
  message(FATAL_ERROR "VMX_DATA_DIR is not set")
endif()

function(vmx_refresh program folder)
  find_program(tool_${program} ${program})
  set(tool ${tool_${program}})
  if(NOT tool OR NOT IS_DIRECTORY "${VMX_DATA_DIR}/${folder}")
    return()
  endif()
  message(STATUS "Refreshing ${VMX_DATA_DIR}/${folder}")
  execute_process(COMMAND ${tool} ${ARGN} "${VMX_DATA_DIR}/${folder}" RESULT_VARIABLE failed)
  if(failed)
    message(WARNING "${program} failed on ${VMX_DATA_DIR}/${folder}")
  endif()
endfunction()

vmx_refresh(update-mime-database mime)
vmx_refresh(update-desktop-database applications -q)
# -t: a prefix of one's own has no theme index; -f: rebuild even when the cache looks current.
vmx_refresh(gtk-update-icon-cache icons/hicolor -q -t -f)
