# The print test compares with an expected text kept in tests/data/dumps.
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
