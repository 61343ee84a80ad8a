include_guard(GLOBAL)

# The modem lines of modem-lines.tsv as a C++ table, ModemLines.h, for the
# test build of the port library, its control tool, the unit tests and the
# benchmark's probes, with the places and captions of their labels and the
# place of their window as the stored layout, Unit1.dfm, has them. The Python side reads both files
# itself (tests/harness/line_tester.py).
set(modem_lines_table ${CMAKE_CURRENT_LIST_DIR}/modem-lines.tsv)
set(modem_lines_layout ${CMAKE_CURRENT_LIST_DIR}/../resources/Unit1.dfm)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${modem_lines_table} ${modem_lines_layout})

# The properties of each object of the layout that has a name, as
# layout_NAME_PROPERTY: "object NAME: CLASS" opens one, "end" closes it.
file(STRINGS ${modem_lines_layout} layout_lines ENCODING UTF-8)
set(layout_objects "")
foreach(layout_line IN LISTS layout_lines)
  if(layout_line MATCHES "^ *object ([A-Za-z_][A-Za-z0-9_]*): ")
    list(APPEND layout_objects ${CMAKE_MATCH_1})
  elseif(layout_line MATCHES "^ *end$")
    list(POP_BACK layout_objects)
  elseif(layout_line MATCHES "^ *([A-Za-z.]+) = (.*)$" AND layout_objects)
    list(GET layout_objects -1 layout_object)
    set(layout_${layout_object}_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()

# An object's place as "left, top, width, height".
function(layout_place name place_var)
  set(place "")
  foreach(property IN ITEMS Left Top Width Height)
    if(NOT "${layout_${name}_${property}}" MATCHES "^-?[0-9]+$")
      message(FATAL_ERROR "Unit1.dfm: ${name} has no whole number ${property}: '${layout_${name}_${property}}'")
    endif()
    list(APPEND place ${layout_${name}_${property}})
  endforeach()
  list(JOIN place ", " place)
  set(${place_var} "${place}" PARENT_SCOPE)
endfunction()

# A label's place, and its caption unquoted.
function(layout_label name place_var caption_var)
  layout_place(${name} place)
  # A caption written as one quoted text; quotes or character codes in it
  # are not read here.
  if(NOT "${layout_${name}_Caption}" MATCHES "^'([^']*)'$")
    message(FATAL_ERROR "Unit1.dfm: ${name} has no caption of one quoted text: ${layout_${name}_Caption}")
  endif()
  set(${place_var} "${place}" PARENT_SCOPE)
  set(${caption_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

layout_place(Form1 MODEM_LINES_WINDOW)

file(STRINGS ${modem_lines_table} modem_line_rows ENCODING UTF-8 REGEX "^[^#]")
set(MODEM_LINE_ROWS "")
set(MODEM_LINE_ENTRIES "")
set(modem_line_index 0)
foreach(row IN LISTS modem_line_rows)
  string(REPLACE "\t" ";" fields "${row}")
  list(LENGTH fields field_count)
  if(NOT field_count EQUAL 4)
    message(FATAL_ERROR "modem-lines.tsv: not four tab-separated fields: ${row}")
  endif()
  list(GET fields 0 line)
  list(GET fields 1 pin)
  list(GET fields 2 name_label)
  list(GET fields 3 value_label)
  layout_label(${name_label} name_at caption)
  layout_label(${value_label} value_at value_caption)
  string(APPEND MODEM_LINE_ROWS
    "    {\"${line}\", ${pin}, {\"${name_label}\", {${name_at}}}, \"${caption}\", {\"${value_label}\", {${value_at}}}},\n")
  string(APPEND MODEM_LINE_ENTRIES " X(${line}, ${modem_line_index})")
  math(EXPR modem_line_index "${modem_line_index} + 1")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/ModemLines.h.in ${CMAKE_BINARY_DIR}/tests/generated/ModemLines.h @ONLY)
add_library(modem_lines INTERFACE)
target_include_directories(modem_lines INTERFACE ${CMAKE_BINARY_DIR}/tests/generated)
