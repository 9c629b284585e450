# The terrain builder's and the elevation plug-ins' tests: the terrain
# tests' forest helpers and numpy oracle check the builder's output; the
# elevation oracle has GDAL write the files and read them back.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../../zt/terrain/forest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../zt/terrain/grid.cpp)
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdem ztdted ztdu ztu)
# Cut and overwritten files go through the plug-ins' fuzz target, whose
# table names every format plug-in.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../plugins/plugin_fuzz.cpp)
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdxf ztpoly ztlsa ztbpoly ztkvo ztbin ztevt ztpost)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TERRAIN_ORACLE="${CMAKE_CURRENT_LIST_DIR}/../../zt/terrain/terrain_oracle.py"
  ZT_ELEVATION_ORACLE="${CMAKE_CURRENT_LIST_DIR}/elevation_oracle.py")
