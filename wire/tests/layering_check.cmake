# Reads the tree and fails when the layers reach the wrong way:
#  - a source outside the cloud's folder includes a header of the cloud
#    (tests may still start the real cloud through its script client and
#    server header);
#  - the cloud includes a header of the engine or of the board;
#  - the wire library includes a header of any other project folder.
# Run as: cmake -DROOT=<source tree> -P layering_check.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(_globs "*.h" "*.hpp" "*.cpp" "*.cc" "*.c")
set(_violations "")

# The header folders of the engine and of the board, as their targets export them.
set(_engine_roots
  "${ROOT}/outside/KoRTCEngine/include" "${ROOT}/outside/KoRTCEngine/janus/include"
  "${ROOT}/outside/KoRTCEngine/road/include" "${ROOT}/outside/KoRTCEngine/webrtc/include"
  "${ROOT}/outside/KoRTCEngine/media/include" "${ROOT}/outside/KoRTCEngine/src")
set(_board_roots "${ROOT}/Inkwell" "${ROOT}/Inkwell/include")

# Every folder of the tree that holds project headers for others.
file(GLOB _project_roots LIST_DIRECTORIES true
  "${ROOT}/*/include" "${ROOT}/outside/*/include" "${ROOT}/outside/*/*/include"
  "${ROOT}/outside/*/script/include")
list(APPEND _project_roots ${_board_roots} ${_engine_roots})
list(REMOVE_ITEM _project_roots "${ROOT}/wire/include")

function(km_includes file out)
  file(STRINGS "${file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(_paths "")
  foreach(l IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" p "${l}")
    list(APPEND _paths "${p}")
  endforeach()
  set(${out} "${_paths}" PARENT_SCOPE)
endfunction()

function(km_resolves path roots out)
  set(${out} "" PARENT_SCOPE)
  foreach(r IN LISTS roots)
    if(EXISTS "${r}/${path}" AND NOT IS_DIRECTORY "${r}/${path}")
      set(${out} "${r}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(km_sources under out)
  set(_all "")
  foreach(g IN LISTS _globs)
    file(GLOB_RECURSE _f "${under}/${g}")
    list(APPEND _all ${_f})
  endforeach()
  list(FILTER _all EXCLUDE REGEX "^${ROOT}/(build[^/]*|\\.git)/")
  set(${out} "${_all}" PARENT_SCOPE)
endfunction()

# 1. Nothing outside the cloud includes the cloud's headers; tests only its
#    script client and its server (they start the real cloud program).
set(_allowed_in_tests "localcloud/localcloudscript.h" "localcloud/localcloudserver.h")
km_sources("${ROOT}" _tree)
list(FILTER _tree EXCLUDE REGEX "^${ROOT}/outside/localcloud/")
foreach(f IN LISTS _tree)
  km_includes("${f}" _inc)
  foreach(p IN LISTS _inc)
    if(p MATCHES "^localcloud/")
      if(f MATCHES "/(tests|bench|e2e)/" AND p IN_LIST _allowed_in_tests)
        continue()
      endif()
      file(RELATIVE_PATH rel "${ROOT}" "${f}")
      list(APPEND _violations "${rel} includes ${p}")
    endif()
  endforeach()
endforeach()

# 2. The cloud's program and libraries include nothing of the engine or the board.
set(_cloud "")
foreach(d src include script fuzz)
  km_sources("${ROOT}/outside/localcloud/${d}" _f)
  list(APPEND _cloud ${_f})
endforeach()
foreach(f IN LISTS _cloud)
  km_includes("${f}" _inc)
  foreach(p IN LISTS _inc)
    km_resolves("${p}" "${_engine_roots};${_board_roots}" hit)
    if(hit)
      file(RELATIVE_PATH rel "${ROOT}" "${f}")
      list(APPEND _violations "${rel} includes ${p} of the engine or the board")
    endif()
  endforeach()
endforeach()

# 3. The wire library stands on system packages only.
km_sources("${ROOT}/wire/include" _wire)
km_sources("${ROOT}/wire/src" _wire_src)
list(APPEND _wire ${_wire_src})
if(NOT _wire)
  list(APPEND _violations "wire/ holds no library sources")
endif()
foreach(f IN LISTS _wire)
  km_includes("${f}" _inc)
  foreach(p IN LISTS _inc)
    km_resolves("${p}" "${_project_roots}" hit)
    if(hit)
      file(RELATIVE_PATH rel "${ROOT}" "${f}")
      file(RELATIVE_PATH where "${ROOT}" "${hit}")
      list(APPEND _violations "${rel} includes ${p} from ${where}")
    endif()
  endforeach()
endforeach()

if(_violations)
  list(LENGTH _violations n)
  string(REPLACE ";" "\n  " text "${_violations}")
  message(FATAL_ERROR "${n} include(s) across the layers:\n  ${text}")
endif()
message(STATUS "layers hold")
