# The texture formatting tests write their images with other tools through
# the image-file tests' helpers.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/qv/texture/imagetest.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/qv/texture)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
