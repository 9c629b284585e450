# The loader's own functions (from the object libraries the loader is
# built of), and OpenSceneGraph's writer and reader: the writer makes test
# files, the reader is an independent reading of them.
target_sources(${ZT_TEST_TARGET} PRIVATE $<TARGET_OBJECTS:ztflt_stream>
               $<TARGET_OBJECTS:ztflt_core>)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/loaders/flt)
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdu ztu)
if(NOT TARGET zt_make_flt_osg)
  find_library(ZT_OSG_LIB osg REQUIRED)
  find_library(ZT_OSGDB_LIB osgDB REQUIRED)
  add_executable(zt_make_flt_osg ${CMAKE_SOURCE_DIR}/tests/data/make_flt_osg.cpp)
  target_link_libraries(zt_make_flt_osg PRIVATE ${ZT_OSG_LIB} ${ZT_OSGDB_LIB})
  add_executable(zt_read_flt_osg ${CMAKE_SOURCE_DIR}/tests/data/read_flt_osg.cpp)
  target_link_libraries(zt_read_flt_osg PRIVATE ${ZT_OSG_LIB} ${ZT_OSGDB_LIB})
endif()
add_dependencies(${ZT_TEST_TARGET} zt_make_flt_osg zt_read_flt_osg)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_MAKE_FLT_OSG="$<TARGET_FILE:zt_make_flt_osg>"
  ZT_READ_FLT_OSG="$<TARGET_FILE:zt_read_flt_osg>"
  ZT_TEST_PALETTE_ORACLE="${CMAKE_CURRENT_LIST_DIR}/palette_oracle.py")
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_TEXTURE_ORACLE="${CMAKE_CURRENT_LIST_DIR}/texture_oracle.py"
  ZT_TEST_CLIPTEX_ORACLE="${CMAKE_CURRENT_LIST_DIR}/cliptex_oracle.py")
# The hierarchy's writer scene needs OpenSceneGraph's simulation nodes, and
# its own reading of a file's hierarchy.
find_library(ZT_OSGSIM_LIB osgSim REQUIRED)
target_link_libraries(zt_make_flt_osg PRIVATE ${ZT_OSGSIM_LIB})
target_link_libraries(zt_read_flt_osg PRIVATE ${ZT_OSGSIM_LIB})
if(NOT TARGET zt_read_flt_osg_tree)
  add_executable(zt_read_flt_osg_tree ${CMAKE_SOURCE_DIR}/tests/data/read_flt_osg_tree.cpp)
  target_link_libraries(zt_read_flt_osg_tree PRIVATE ${ZT_OSG_LIB} ${ZT_OSGDB_LIB} ${ZT_OSGSIM_LIB})
endif()
add_dependencies(${ZT_TEST_TARGET} zt_read_flt_osg_tree)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_READ_FLT_OSG_TREE="$<TARGET_FILE:zt_read_flt_osg_tree>")
# The first loaded frame: the frame tests' window and pixel reading.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/zt/frame/frametest.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/zt/frame)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_BEHAVIOR_ORACLE="${CMAKE_CURRENT_LIST_DIR}/behavior_oracle.py")
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_CLIP_ORACLE="${CMAKE_CURRENT_LIST_DIR}/clip_oracle.py")
# What deleted databases give back, in the multi-window rig's windows.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/zt/multiwin/multiwin.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/zt/multiwin)
