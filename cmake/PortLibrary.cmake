# What makes a build of the port library one the program can load in place
# of any other: the file name. The entry points are exported under their
# plain names (OPENCOM), as portlib/PORTINC.h declares them: x86-64, the one
# Windows build, has one calling convention and no decorated symbols.
include_guard(GLOBAL)

function(comtest_port_library target)
  if(NOT WIN32)
    return()
  endif()
  # port.dll, the name the program imports; MinGW would make it libport.dll.
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()
