# Whether a program holds a test seam: a symbol that one of the testing
# libraries (platform/testing/, controller/testing/) defines, or a symbol of
# the platform layer or the controller named for tests (test, seam, override,
# fake). The player must hold none: what tests drive goes through hooks the
# player leaves empty, filled only by the testing libraries.
#   cmake -DPROGRAM=file -DTESTING_LIBRARIES="a.a;b.a" -P CheckNoTestSeams.cmake
# stops with the symbols found.

# The names nm lists for file, one a line between newlines, of the kinds
# given (a regular expression of kind letters).
function(vs_symbol_names out file kinds)
  execute_process(COMMAND nm -C ${ARGN} "${file}" OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm could not read ${file}: ${err}")
  endif()
  string(REPLACE ";" "," text "\n${text}")
  # Other kinds and a library member's header line go; then the address and
  # the kind.
  string(REGEX REPLACE "\n[0-9a-fA-F ]* [^${kinds}\n] [^\n]*" "" text "${text}")
  string(REGEX REPLACE "\n[^ \n][^\n]*:(\n|$)" "\\1" text "${text}")
  string(REGEX REPLACE "\n[0-9a-fA-F ]* [A-Za-z] " "\n" text "${text}")
  set(${out} "${text}\n" PARENT_SCOPE)
endfunction()

if(NOT PROGRAM OR NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "no program to look at: ${PROGRAM}")
endif()
vs_symbol_names(program "${PROGRAM}" "A-Za-z")
set(found "")

foreach(library IN LISTS TESTING_LIBRARIES)
  # What the library itself defines: code and data, not the copies of
  # templates, inline functions and type information any user makes too.
  vs_symbol_names(defined "${library}" "TDBR" --defined-only --extern-only)
  string(REGEX MATCHALL "\n[^\n]+" names "${defined}")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    string(FIND "${program}" "\n${name}\n" at)
    if(NOT at EQUAL -1)
      list(APPEND found "  ${name} (from ${library})")
    endif()
  endforeach()
endforeach()

string(REGEX MATCHALL "\n[^\n]*(vsplat::|CTRL_)[^\n(]*([Tt]est|[Ss]eam|[Oo]verride|[Ff]ake)[^\n]*" named "${program}")
foreach(name IN LISTS named)
  string(STRIP "${name}" name)
  list(APPEND found "  ${name} (named for tests)")
endforeach()

if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "${PROGRAM} holds test seams:\n${text}")
endif()
message(STATUS "${PROGRAM} holds no test seam")
