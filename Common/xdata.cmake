# The typed key/value tree (XData) with its stream and JSON forms, the COM
# server exports, the geometry value types and the whiteboard records.
list(APPEND COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/basefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xnametable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xthunk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdataarray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xserialize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdatacreate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdatautil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdatajson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdatavalue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/comserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdatatask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/recordjson_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/recordjson_read.cpp)

list(APPEND COMMON_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_bytes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_object_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_stream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_util_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_json_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_value_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_comserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_task_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/records_geometry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/records_json_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/records_ops_test.cpp)

list(APPEND COMMON_LIBS KmPlatformCom WireRecordNames) # the record type names both sides match by

# Stream write and read beside Qt's CBOR on the same trees:
# build/bin/xdata_stream_bench (the library itself takes no Qt).
find_package(Qt5 COMPONENTS Core REQUIRED)
km_add_benchmark(xdata_stream_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/xdata/bench/xdata_stream_bench.cpp
  LIBS Common Qt5::Core)

# Fuzz entries. By default each is linked with our own driver (fixed seed,
# fixed number of runs of generated valid inputs mutated by flips, cuts and
# insertions) and run as a test. In a fuzzing build (KM_FUZZ, see
# cmake/KmFuzz.cmake and scripts/fuzz.sh) each entry links libFuzzer instead.
# max_len: the largest input, as km_add_fuzzer's MAX_LEN (the driver's entry
# sees the same KM_FUZZ_MAX_LEN).
function(xdata_fuzz_target name source max_len)
  if(KM_FUZZ)
    km_add_fuzzer(${name}er SOURCES ${source} LIBS Common ${ARGN}
      CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/${name}er MAX_LEN "${max_len}")
  elseif(KM_BUILD_TESTS)
    add_executable(${name}_driver ${source} ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_driver.cpp)
    km_target_defaults(${name}_driver)
    target_link_libraries(${name}_driver PRIVATE Common ${ARGN})
    math(EXPR bytes "${max_len}")
    target_compile_definitions(${name}_driver PRIVATE KM_FUZZ_MAX_LEN=${bytes}u)
    add_test(NAME Common_fuzz.${name} COMMAND ${name}_driver 20000)
    set_tests_properties(Common_fuzz.${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# Both come in board frames.
xdata_fuzz_target(xdata_stream_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/xdata_stream_fuzz.cpp "16 << 20")
xdata_fuzz_target(record_json_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/record_json_fuzz.cpp "16 << 20")
