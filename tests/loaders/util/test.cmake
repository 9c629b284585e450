target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztu)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_UTIL_ORACLE="${CMAKE_CURRENT_LIST_DIR}/util_oracle.py")
# The terrain tests' grid forest and brute force give the terrains walked.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../../zt/terrain/brute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../zt/terrain/forest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../zt/terrain/grid.cpp)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TERRAIN_ORACLE="${CMAKE_SOURCE_DIR}/tests/zt/terrain/terrain_oracle.py")
