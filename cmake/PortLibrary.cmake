# What makes a build of the port library one the program can load in place
# of any other: the file name and the names of the entry points.
include_guard(GLOBAL)

function(comtest_port_library target)
  if(NOT WIN32)
    return()
  endif()
  # port.dll, the name the program imports; MinGW would make it libport.dll.
  set_target_properties(${target} PROPERTIES PREFIX "")
  # Exported under their own names, OPENCOM and not OPENCOM@4: a 32-bit
  # __stdcall function carries the size of its arguments in its symbol, and
  # callers that load the library by name ask for the plain name. x86-64
  # has one calling convention and no such suffix.
  if(MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--kill-at)
    # The linker's import library would then know only the plain names too,
    # while programs refer to the decorated symbols; dlltool writes one that
    # maps those onto the plain names.
    if(NOT CMAKE_DLLTOOL)
      string(REGEX REPLACE "g\\+\\+(-posix)?$" "dlltool" CMAKE_DLLTOOL "${CMAKE_CXX_COMPILER}")
    endif()
    set(definitions ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../portlib/port-i386.def)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${definitions} --dllname $<TARGET_FILE_NAME:${target}>
              --output-lib $<TARGET_LINKER_FILE:${target}>
      COMMENT "Import library of ${target} for the decorated 32-bit symbols"
      VERBATIM)
  endif()
endfunction()
