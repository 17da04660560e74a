# Test registration shared by every deliverable.
#
#   km_add_gtest(<name> SOURCES ... [LIBS ...] [XVFB | TWO_SCREENS] [TIMEOUT s]
#                [PROCESSORS n])
#
# Builds one GoogleTest executable and registers each of its tests with CTest,
# and the whole program as one more test (label "whole").
# Every test runs with the offscreen Qt platform and a HOME inside the build
# tree, so nothing touches the real home folder. XVFB runs it under a virtual
# X server with Mesa, for tests that need OpenGL. TWO_SCREENS runs it on an X
# server with two monitors side by side (Xorg's dummy driver); where that
# server cannot start, KM_TWO_SCREENS_UNAVAILABLE tells the tests why.

if(KM_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set(KM_XVFB_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-under-xvfb.sh)
set(KM_TWO_SCREENS_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-two-screens.sh)
set(KM_WHOLE_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-whole.sh)
# Test-only declarations of the common library's process-wide overrides.
set(KM_COMMON_TEST_OVERRIDES ${CMAKE_CURRENT_LIST_DIR}/../Common/tests/seams
  ${CMAKE_CURRENT_LIST_DIR}/../platform/tests/seams)

# Suites built but not run under ThreadSanitizer, because they cannot start
# there. Voxtri_tests: the audio library picks its vector code through ifunc
# resolvers (target_clones); the loader runs them while relocating the program,
# before the checker's runtime is set up, and the instrumented resolver
# crashes. The library starts no threads of its own, so the checker would have
# nothing to watch in that suite.
set(KM_TSAN_UNSTARTABLE_SUITES Voxtri_tests)

function(km_add_gtest name)
  if(NOT KM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "XVFB;TWO_SCREENS;ONE_AT_A_TIME" "TIMEOUT;PROCESSORS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # A test that runs several whole programs says how many cores it keeps
  # busy, so that ctest -j counts it as that many tests.
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  km_target_defaults(${name})
  # Its own folders when run straight; what it started ends with it.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} KmTestProgramFolders GTest::gmock GTest::gtest GTest::gtest_main)
  # Where test programs replace the common library's clocks and folders.
  target_include_directories(${name} PRIVATE ${KM_COMMON_TEST_OVERRIDES})
  if(KM_TSAN AND name IN_LIST KM_TSAN_UNSTARTABLE_SUITES)
    message(STATUS "${name}: built, not run under ThreadSanitizer (cannot start there)")
    return()
  endif()
  set(test_home ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${test_home})
  # Named objects, bus sockets and shared memory live in the runtime folder:
  # one per build tree, so suites of two checkouts never meet. Kept short for
  # the socket path limit.
  string(MD5 runtime_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${runtime_hash}" 0 12 runtime_hash)
  set(env
    QT_QPA_PLATFORM=offscreen
    HOME=${test_home}
    KM_TEST_HOME=${test_home}
    XDG_CONFIG_HOME=${test_home}/.config
    XDG_DATA_HOME=${test_home}/.local/share
    XDG_CACHE_HOME=${test_home}/.cache
    XDG_RUNTIME_DIR=/tmp/km-rt-${runtime_hash}
    KM_TEST_DATA_DIR=${CMAKE_SOURCE_DIR}
    KM_BIN_DIR=${CMAKE_BINARY_DIR}/bin)
  if(KM_SANITIZE)
    list(APPEND env KM_KEEP_GL_DRIVER=1) # cmake/keep-gl-driver.sh
  endif()
  set(runner)
  if(ARG_XVFB)
    set(runner ${KM_XVFB_RUNNER})
    list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
    list(APPEND env QT_QPA_PLATFORM=xcb)
  elseif(ARG_TWO_SCREENS)
    # The runner chooses the platform: xcb on its server, offscreen without.
    set(runner ${KM_TWO_SCREENS_RUNNER})
    list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
  endif()
  # The environment goes in front of the program through `cmake -E env`: a list
  # given as the ENVIRONMENT property of discovered tests keeps only its first
  # entry. Discovery runs through the same command, so it sees the same folders.
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env};${runner}")
  # ONE_AT_A_TIME: tests that stop or cut what the program's home shares
  # (its local cloud) run one after another, never beside each other.
  set(one_at_a_time)
  if(ARG_ONE_AT_A_TIME)
    set(one_at_a_time RESOURCE_LOCK ${name}.home)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} PROCESSORS ${ARG_PROCESSORS} FIXTURES_REQUIRED ${name}.home ${one_at_a_time})
  # The whole program in one run, as a developer starts it: its tests after
  # one another in one process. Labelled "whole"; it runs only with KM_WHOLE=1
  # in the environment (scripts/test.sh), and is skipped otherwise.
  add_test(NAME ${name}.whole
    COMMAND ${KM_WHOLE_RUNNER} ${CMAKE_COMMAND} -E env ${env} ${runner} $<TARGET_FILE:${name}>)
  set_tests_properties(${name}.whole PROPERTIES LABELS whole TIMEOUT 2400 SKIP_RETURN_CODE 77
    PROCESSORS ${ARG_PROCESSORS} FIXTURES_REQUIRED ${name}.home)
  # A client library starts the local cloud of the suite's home when it finds
  # none; the cloud ends when its data folder goes, so removing that folder
  # after the suite's last test ends the cloud too.
  add_test(NAME ${name}.cloudend
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${test_home}/.local/share/KoMeeting/localcloud)
  set_tests_properties(${name}.cloudend PROPERTIES FIXTURES_CLEANUP ${name}.home)
endfunction()

# km_add_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark program,
# built but never run by the test suite.
function(km_add_benchmark name)
  if(NOT KM_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  km_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
