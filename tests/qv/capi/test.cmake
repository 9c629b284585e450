# The object-argument checks read libqv's exported names and the public
# headers that declare them.
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBQV_PATH="$<TARGET_FILE:qv>"
  ZT_INCLUDE_DIR="${CMAKE_SOURCE_DIR}/include")
