# The object-argument checks read libzt's exported names and the public
# headers that declare them.
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_INCLUDE_DIR="${CMAKE_SOURCE_DIR}/include")
