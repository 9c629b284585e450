# The terrain nodes' tests build their forests and run the oracle with
# the terrain tests' helpers.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../terrain/grid.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../terrain/forest.cpp)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TERRAIN_ORACLE="${CMAKE_CURRENT_SOURCE_DIR}/zt/terrain/terrain_oracle.py")
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_CLIPRING_ORACLE="${CMAKE_CURRENT_SOURCE_DIR}/zt/asd/cliprings_oracle.py")
# scripts/soak.sh's run of this program, at 1100 frames (the heap is
# measured from frame 1000).
zt_add_script_test(soak-asd ASDSoak.* ZT_SOAK_FRAMES=1100)
