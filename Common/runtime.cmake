# Runtime services of the common library: task pool, logging, helpers.
find_package(Threads REQUIRED)

list(APPEND COMMON_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/src/basisbuild.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/wformat.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/tickcount.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/path.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/threadpool_core.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/threadpool_timer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/threadpool_managed.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/threadpool_mainthread.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/threadpool_print.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/logfilecyclewriter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/lognew.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/logworker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/log_front.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/kobj.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/md5.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/textconvert.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/url.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/zipverify.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/clockmeter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/processutil.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/standby.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/curlshare.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/serverconfig.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/lifevalid.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/sysinfo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/framepool.cpp
)

list(APPEND COMMON_TEST_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/wformat_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/threadpool_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/threadpool_timer_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/threadpool_managed_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/log_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/logupload_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/kobj_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/md5_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/textconvert_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/url_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/zipverify_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/clockmeter_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/path_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/processutil_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/standby_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/curlshare_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/serverconfig_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/lifevalid_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/framepool_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/sysinfo_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/event_test.cpp
)

find_library(KM_MINIZIP_LIB minizip REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
list(APPEND COMMON_LIBS KmPlatformCom CURL::libcurl Threads::Threads ${KM_MINIZIP_LIB} ZLIB::ZLIB)

km_add_benchmark(Common_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/threadpool_bench.cpp
  LIBS Common)

# URL parser fuzz entry, run as a test with the shared driver (fixed seed and
# number of runs); a fuzzing build links it with libFuzzer (see xdata.cmake).
if(KM_FUZZ)
  km_add_fuzzer(url_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/url_fuzz.cpp LIBS Common
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/url_fuzzer MAX_LEN "1 << 20")
elseif(KM_BUILD_TESTS)
  add_executable(url_fuzz_driver ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/url_fuzz.cpp
                                 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_driver.cpp)
  km_target_defaults(url_fuzz_driver)
  target_link_libraries(url_fuzz_driver PRIVATE Common)
  add_test(NAME Common_url_fuzz COMMAND url_fuzz_driver 20000)
endif()
