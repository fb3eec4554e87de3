# The viewer's parts use one another one way: text uses no other part, the
# console uses text, the terminal uses the console and text, and the
# program's logic (app/, menu/, timetable/, check/) uses the console and
# text but never the terminal; only the binary's entry (app/main.cpp) brings
# the terminal in. Run as a test: cmake -DSOURCE=<src folder> -P viewerlayers.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE)
  message(FATAL_ERROR "SOURCE (the src folder) is not set")
endif()

# A folder, the parts its files may include (all others are refused), and
# files of it exempt from the rule.
set(rules
  "text|text|"
  "version||"
  "console|text,console|"
  "terminal|text,console,terminal|"
  "app|text,console,version,app,menu,timetable,check|main.cpp"
  "menu|text,console,menu|"
  "timetable|text,console,timetable|"
  "check|text,console,app,menu,timetable,check|"
)
set(parts text version console terminal app menu timetable check gtfs)

set(broken "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" fields "${rule}")
  list(GET fields 0 folder)
  list(GET fields 1 allowed)
  list(GET fields 2 exempt)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.inc")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(name STREQUAL exempt)
      continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" part "${line}")
      if(part IN_LIST parts AND NOT part IN_LIST allowed)
        string(APPEND broken "  ${folder}/${name}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "includes across the viewer's layers:\n${broken}")
endif()
