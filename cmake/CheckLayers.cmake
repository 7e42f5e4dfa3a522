# The layers of the player, lowest first. A source or header in a layer's
# folder may include headers of its own layer and of the layers before it,
# never of a later one: the libraries then link as a tree.
set(VS_LAYERS platform assets core model view controller script program)

# vs_check_layers(SOURCE_DIR): stops with the list of includes that go up.
# Every quoted include is found as the compiler finds it in the tree: beside
# the including file first ("../view/x.h" too), then from the tree's root
# ("view/x.h", as each library's include root gives it). What it names there
# must lie in the same layer or a lower one; a file of the tree outside the
# layers (tests, tools, the build) is refused too. A name found nowhere in the
# tree is no header of ours (a generated or a library's header).
function(vs_check_layers source_dir)
  get_filename_component(root "${source_dir}" ABSOLUTE)
  cmake_path(SET root NORMALIZE "${root}/")
  set(problems "")
  list(LENGTH VS_LAYERS count)
  math(EXPR last "${count} - 1")
  foreach(rank RANGE ${last})
    list(GET VS_LAYERS ${rank} layer)
    file(GLOB_RECURSE files "${root}${layer}/*.h" "${root}${layer}/*.cpp")
    foreach(file IN LISTS files)
      cmake_path(GET file PARENT_PATH dir)
      file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" name "${line}")
        set(found "")
        foreach(base IN ITEMS "${dir}/" "${root}")
          cmake_path(SET candidate NORMALIZE "${base}${name}")
          if(NOT found AND EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
            set(found "${candidate}")
          endif()
        endforeach()
        if(NOT found)
          continue()
        endif()
        file(RELATIVE_PATH rel "${root}" "${file}")
        string(STRIP "${line}" line)
        cmake_path(IS_PREFIX root "${found}" inside)
        set(target "")
        if(inside)
          file(RELATIVE_PATH target_rel "${root}" "${found}")
          string(REGEX REPLACE "/.*" "" target "${target_rel}")
        endif()
        list(FIND VS_LAYERS "${target}" target_rank)
        if(target_rank EQUAL -1)
          list(APPEND problems "  ${rel} (${layer}) includes a file outside the layers: ${line}")
        elseif(target_rank GREATER rank)
          list(APPEND problems "  ${rel} (${layer}) includes a ${target} header: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "Includes that go up the layers (${VS_LAYERS}):\n${text}")
  endif()
endfunction()

# Run as a script (cmake -DSOURCE_DIR=... -P CheckLayers.cmake), as the test does.
if(CMAKE_SCRIPT_MODE_FILE AND SOURCE_DIR)
  vs_check_layers("${SOURCE_DIR}")
endif()
