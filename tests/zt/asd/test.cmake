# The terrain nodes' tests build their forests with the terrain tests'
# grid builder.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../terrain/grid.cpp)
