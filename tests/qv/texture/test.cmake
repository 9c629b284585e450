# The image-file tests run other tools' helper scripts from tests/data.
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
