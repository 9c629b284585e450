# The terrain tests run their oracle script (numpy) and read the tile
# reader's fuzz seeds.
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TERRAIN_ORACLE="${CMAKE_CURRENT_SOURCE_DIR}/zt/terrain/terrain_oracle.py"
  ZT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
# The watertightness sweep builds its grids with the terrain builder.
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdu)
# scripts/sweep.sh runs both watertightness tests in one process: so does
# the suite, with 4 random points per grid, so that a test that cannot run
# beside its siblings fails here as it would in the script, and a filter
# that no longer matches a test fails too.
add_test(NAME scripts/sweep COMMAND ${ZT_TEST_TARGET} --gtest_filter=TerrainWatertight.*)
set_tests_properties(scripts/sweep PROPERTIES ENVIRONMENT ZT_TERRAIN_SWEEP=4
                     FAIL_REGULAR_EXPRESSION "\\] 0 tests from")
