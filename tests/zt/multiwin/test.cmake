# The lit scene of the frame tests, the X tools of the window tests and
# the multi-window rig.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../frame ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
# The clip-texture tests' pyramids of tile files.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/cliptex/pyramid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/texture/imagetest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/imagecache/tilefiles.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/cliptex ${CMAKE_CURRENT_LIST_DIR}/../../qv/texture
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/imagecache)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
# The terrain tests' grid forest.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../terrain/grid.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../terrain)
