# The view-offset tests draw through the multi-window rig (with the frame
# tests' helpers it uses), build terrain with the terrain tests' grid, and
# load billboards from an OpenFlight file OpenSceneGraph's writer makes
# (the writer program the OpenFlight loader's tests build).
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../multiwin/multiwin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../terrain/grid.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../multiwin ${CMAKE_CURRENT_LIST_DIR}/../frame)
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdu)
add_dependencies(${ZT_TEST_TARGET} zt_make_flt_osg ztflt)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_MAKE_FLT_OSG="$<TARGET_FILE:zt_make_flt_osg>")
