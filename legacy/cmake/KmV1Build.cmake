# Older builds of whole targets: a target of the current stack is built again
# under its older name from its own sources, include folders, options and
# links, with every link to a current library replaced by its older build.
# The older build's behaviour comes from KM_WB_V1, which BasisV1 passes on.

# Current name -> older name, for the libraries the older stack rebuilds.
set(KM_V1_NAME_PAIRS
  Common=BasisV1
  KmBoardHosts=KmBoardHostsV1
  HttpsCom=HttpsComV1
  HttpDownload=HttpDownloadV1
  OssUpload=OssUploadV1
  CosSdk=CosSdkV1
  Store=StoreV1
  ZedUdidudOre=ZedUdidudOreV1
  TIMTunnel=TIMTunnelV1
  ServiceObjects=ServiceV1Objects
  ServiceCore=ServiceV1Core
  Service=ServiceV1
  InkwellCore=InkwellV1Core
  Inkwell=InkwellV1
  KoWhiteBoardCore=KoWhiteBoardV1Core
  KoWhiteBoard=KoWhiteBoardV1
  SlatehostCore=SlatehostV1Core
  Slatehost=SlatehostV1)

# Replaces whole target names in a list of link items or generator expressions.
function(km_v1_rename out)
  set(items ${ARGN})
  foreach(pair IN LISTS KM_V1_NAME_PAIRS)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 newer)
    list(GET pair 1 older)
    set(renamed)
    foreach(item IN LISTS items)
      # A name stands alone or ends at a generator expression's edge, or at the
      # "::@" marker CMake adds to links made from another folder.
      string(REGEX REPLACE "(^|[,:>])${newer}($|[>,]|::@)" "\\1${older}\\2" item "${item}")
      list(APPEND renamed "${item}")
    endforeach()
    set(items ${renamed})
  endforeach()
  set(${out} ${items} PARENT_SCOPE)
endfunction()

# km_v1_clone(<current target> <older name> [SOURCES extra...])
function(km_v1_clone newer older)
  cmake_parse_arguments(V1 "" "" "SOURCES" ${ARGN})
  get_target_property(type ${newer} TYPE)
  get_target_property(dir ${newer} SOURCE_DIR)
  get_target_property(sources ${newer} SOURCES)
  set(absolute)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<" OR IS_ABSOLUTE "${src}")
      list(APPEND absolute "${src}")
    else()
      list(APPEND absolute "${dir}/${src}")
    endif()
  endforeach()
  km_v1_rename(absolute ${absolute})
  list(APPEND absolute ${V1_SOURCES})

  if(type STREQUAL "EXECUTABLE")
    add_executable(${older} ${absolute})
  elseif(type STREQUAL "SHARED_LIBRARY")
    add_library(${older} SHARED ${absolute})
  elseif(type STREQUAL "STATIC_LIBRARY")
    add_library(${older} STATIC ${absolute})
  elseif(type STREQUAL "OBJECT_LIBRARY")
    add_library(${older} OBJECT ${absolute})
  else()
    message(FATAL_ERROR "km_v1_clone: ${newer} is a ${type}")
  endif()

  foreach(prop INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES
               COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS
               COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS
               LINK_LIBRARIES INTERFACE_LINK_LIBRARIES
               LINK_OPTIONS INTERFACE_LINK_OPTIONS LINK_DEPENDS
               CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN
               POSITION_INDEPENDENT_CODE AUTOMOC AUTORCC AUTOUIC)
    get_target_property(value ${newer} ${prop})
    if(NOT value STREQUAL "value-NOTFOUND")
      km_v1_rename(value ${value})
      set_property(TARGET ${older} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  # Links made from another folder resolve there; ours resolve in the current
  # folder's scope, which sees the same imported packages (found by the caller).
  get_target_property(deps ${newer} MANUALLY_ADDED_DEPENDENCIES)
  if(deps)
    km_v1_rename(deps ${deps})
    add_dependencies(${older} ${deps})
  endif()
endfunction()
