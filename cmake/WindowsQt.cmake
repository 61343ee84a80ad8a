# Where a Windows build finds its Qt: COMTEST_QT_WIN64 (a cache variable,
# from the environment variable of that name when unset) names an unpacked
# Qt prefix, a .tar.xz archive of one, or a directory holding one such
# archive, named qt*win64*.tar.xz. A relative path is taken from the top of this tree. An archive
# is unpacked once into the build tree. Unset, Qt is looked for as usual
# (CMAKE_PREFIX_PATH).
set(COMTEST_QT_WIN64 "$ENV{COMTEST_QT_WIN64}" CACHE PATH
  "Qt for Windows: an unpacked prefix, its .tar.xz archive, or a directory holding the archive")
if(NOT COMTEST_QT_WIN64)
  return()
endif()

function(comtest_qt_prefix_in directory result)
  if(EXISTS "${directory}/lib/cmake/Qt6/Qt6Config.cmake")
    set(${result} "${directory}" PARENT_SCOPE)
    return()
  endif()
  # An archive whose contents sit in one folder of their own.
  file(GLOB candidates LIST_DIRECTORIES true "${directory}/*/lib/cmake/Qt6/Qt6Config.cmake")
  list(LENGTH candidates count)
  if(count EQUAL 1)
    string(REGEX REPLACE "/lib/cmake/Qt6/Qt6Config.cmake$" "" prefix "${candidates}")
    set(${result} "${prefix}" PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

get_filename_component(comtest_qt_location "${COMTEST_QT_WIN64}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
set(comtest_qt_archive "")
if(IS_DIRECTORY "${comtest_qt_location}")
  comtest_qt_prefix_in("${comtest_qt_location}" comtest_qt_prefix)
  if(NOT comtest_qt_prefix)
    file(GLOB comtest_qt_archive "${comtest_qt_location}/qt*win64*.tar.xz")
    list(LENGTH comtest_qt_archive count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "COMTEST_QT_WIN64=${COMTEST_QT_WIN64}: neither a Qt prefix nor a directory "
        "holding exactly one archive qt*win64*.tar.xz (${count} found)")
    endif()
  endif()
elseif(EXISTS "${comtest_qt_location}")
  set(comtest_qt_archive "${comtest_qt_location}")
else()
  message(FATAL_ERROR "COMTEST_QT_WIN64=${COMTEST_QT_WIN64}: no such file or directory")
endif()

if(comtest_qt_archive)
  # Unpacked again only when the archive changes.
  get_filename_component(name "${comtest_qt_archive}" NAME)
  file(SIZE "${comtest_qt_archive}" size)
  file(TIMESTAMP "${comtest_qt_archive}" time UTC)
  set(stamp "${comtest_qt_archive} ${size} ${time}")
  set(unpacked "${CMAKE_BINARY_DIR}/qt-win64")
  set(previous "")
  if(EXISTS "${unpacked}/.unpacked-from")
    file(READ "${unpacked}/.unpacked-from" previous)
  endif()
  if(NOT previous STREQUAL stamp)
    message(STATUS "Unpacking ${name} into ${unpacked}")
    file(REMOVE_RECURSE "${unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${comtest_qt_archive}" DESTINATION "${unpacked}")
    file(WRITE "${unpacked}/.unpacked-from" "${stamp}")
  endif()
  comtest_qt_prefix_in("${unpacked}" comtest_qt_prefix)
  if(NOT comtest_qt_prefix)
    message(FATAL_ERROR "${comtest_qt_archive} holds no Qt 6 prefix (no lib/cmake/Qt6/Qt6Config.cmake)")
  endif()
endif()

message(STATUS "Qt for Windows: ${comtest_qt_prefix}")
set(COMTEST_QT_WIN64_PREFIX "${comtest_qt_prefix}" CACHE INTERNAL "The Qt prefix the Windows build uses")
# As Qt's own toolchain file does for a cross build: the prefix is a find
# root, its lib/cmake the place of the packages (the same path as both
# would be joined to itself).
list(PREPEND CMAKE_FIND_ROOT_PATH "${comtest_qt_prefix}")
list(PREPEND CMAKE_PREFIX_PATH "${comtest_qt_prefix}/lib/cmake")
