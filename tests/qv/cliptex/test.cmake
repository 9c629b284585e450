# The clip-texture tests draw through the texture formatting tests'
# fixture and write their pyramids with the image-cache tests' tile
# writer.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/qv/texformat/texfixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/qv/texture/imagetest.cpp
  ${CMAKE_SOURCE_DIR}/tests/qv/imagecache/tilefiles.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/qv/texformat ${CMAKE_SOURCE_DIR}/tests/qv/texture
  ${CMAKE_SOURCE_DIR}/tests/qv/imagecache)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
