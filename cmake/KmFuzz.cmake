# libFuzzer targets for the parsers of what reaches us from outside.
#
#   km_add_fuzzer(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINES ...]
#                 CORPUS <folder> MAX_LEN <bytes>)
#
# MAX_LEN is the largest input the target takes: the cap of the socket (or
# file, or segment) its input comes through, plus the target's own selector
# byte where it has one; a CMake expression ("(4 << 20) + 1"). libFuzzer is
# run with it as -max_len, and the entry sees it as KM_FUZZ_MAX_LEN, its own
# size cap, so the two never differ.
#
# They are built by a clang configuration with KM_FUZZ=ON (scripts/fuzz.sh
# makes one in build-fuzz/ and builds the target `km_fuzzers`). In that
# configuration every library is compiled with the fuzzer's coverage and
# AddressSanitizer + UBSan, so the fuzzer sees (and checks) the branches of the
# code it drives, not only those of its own entry. CORPUS is the folder of
# seeds in the source tree; an input that crashes or hangs is kept there as a
# regression seed. The targets, their folders and sizes are listed in
# <build>/fuzzers.txt for scripts/fuzz.sh.

option(KM_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(KM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KM_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(KM_SANITIZE OR KM_TSAN)
    message(FATAL_ERROR "KM_FUZZ brings its own sanitizers")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(km_fuzzers)
endif()

function(km_add_fuzzer name)
  if(NOT KM_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS;MAX_LEN" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
  if(NOT ARG_CORPUS)
    message(FATAL_ERROR "km_add_fuzzer(${name}): CORPUS missing")
  endif()
  if(NOT ARG_MAX_LEN)
    message(FATAL_ERROR "km_add_fuzzer(${name}): MAX_LEN missing (its input's socket cap)")
  endif()
  math(EXPR max_len "${ARG_MAX_LEN}")
  add_executable(${name} ${ARG_SOURCES})
  km_target_defaults(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
  target_compile_definitions(${name} PRIVATE KM_FUZZ_MAX_LEN=${max_len}u ${ARG_DEFINES})
  get_filename_component(corpus "${ARG_CORPUS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  add_dependencies(km_fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY KM_FUZZER_LINES "${name} $<TARGET_FILE:${name}> ${corpus} ${max_len}")
endfunction()

# Called once at the end of the top-level list.
function(km_write_fuzzer_list)
  if(NOT KM_FUZZ)
    return()
  endif()
  get_property(lines GLOBAL PROPERTY KM_FUZZER_LINES)
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${text}\n")
endfunction()
