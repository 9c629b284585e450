# The terrain tests run their oracle script (numpy) and read the tile
# reader's fuzz seeds.
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TERRAIN_ORACLE="${CMAKE_CURRENT_SOURCE_DIR}/zt/terrain/terrain_oracle.py"
  ZT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
# The watertightness sweep builds its grids with the terrain builder.
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdu)
# scripts/sweep.sh's run of both watertightness tests, at 4 random points
# per grid.
zt_add_script_test(sweep TerrainWatertight.* ZT_TERRAIN_SWEEP=4)
