# The view-offset tests draw through the multi-window rig (with the frame
# tests' helpers it uses), build terrain with the terrain tests' grid, and
# load billboards from an OpenFlight file OpenSceneGraph's writer makes.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../multiwin/multiwin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../terrain/grid.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../multiwin ${CMAKE_CURRENT_LIST_DIR}/../frame)
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdu)
if(NOT TARGET zt_make_flt_osg)
  find_library(ZT_OSG_LIB osg REQUIRED)
  find_library(ZT_OSGDB_LIB osgDB REQUIRED)
  add_executable(zt_make_flt_osg ${CMAKE_SOURCE_DIR}/tests/data/make_flt_osg.cpp)
  target_link_libraries(zt_make_flt_osg PRIVATE ${ZT_OSG_LIB} ${ZT_OSGDB_LIB})
endif()
add_dependencies(${ZT_TEST_TARGET} zt_make_flt_osg ztflt)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_MAKE_FLT_OSG="$<TARGET_FILE:zt_make_flt_osg>")
