# The typed key/value tree (XData) with its stream and JSON forms, the COM
# server exports, the geometry value types and the whiteboard records.
list(APPEND COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/basefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xnametable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xthunk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdataarray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xserialize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xdata/xdatacreate.cpp)

list(APPEND COMMON_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_bytes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_object_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/xdata_stream_test.cpp)

list(APPEND COMMON_LIBS KmPlatformCom)
