# cmake -DROOT=<core folder> -P CheckLayering.cmake
# Fails, naming the file and line, when a core file includes a Qt header, a
# header of the user interface, or a header of a floor of the core above its
# own. The floors, lowest first (a file includes headers of its own folder and
# of lower floors only, so that every include points one way):
#   0 dsp        numeric code on plain arrays; knows no signal
#   1 signal     the signal object and its files
#   2 framework  what modules share
#   3 measures, render, playback
#   4 modules
set(floor_dsp 0)
set(floor_signal 1)
set(floor_framework 2)
set(floor_measures 3)
set(floor_render 3)
set(floor_playback 3)
set(floor_modules 4)

file(GLOB_RECURSE files ${ROOT}/*.h ${ROOT}/*.hpp ${ROOT}/*.cpp ${ROOT}/*.cc ${ROOT}/*.c)
set(bad "")
set(upward "")
foreach(f IN LISTS files)
  file(RELATIVE_PATH rel ${ROOT} ${f})
  string(REGEX MATCH "^[^/]+" folder "${rel}")
  if(rel STREQUAL folder)
    set(folder "")
  endif()
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*[<\"](Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^\">]*|qt[^\">]*|gui/[^\">]*)[\">]")
      string(APPEND bad "\n  ${f}: ${line}")
    elseif(line MATCHES "#[ \t]*include[ \t]*[<\"]core/([^/\">]+)/")
      set(target "${CMAKE_MATCH_1}")
      if(NOT target STREQUAL folder)
        if(NOT DEFINED floor_${folder} OR NOT DEFINED floor_${target})
          string(APPEND upward "\n  ${f}: ${line} (a folder without a floor: give it one in CheckLayering.cmake)")
        elseif(NOT floor_${target} LESS floor_${folder})
          string(APPEND upward "\n  ${f}: ${line} (${folder} may not include ${target})")
        endif()
      endif()
    endif()
  endforeach()
endforeach()
if(bad)
  message(SEND_ERROR "The core library must not include Qt or GUI headers:${bad}")
endif()
if(upward)
  message(SEND_ERROR "A core file includes a header of its own floor or a higher one:${upward}")
endif()
if(bad OR upward)
  message(FATAL_ERROR "Layering check failed.")
endif()
