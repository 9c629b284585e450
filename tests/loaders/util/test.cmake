target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztu)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_UTIL_ORACLE="${CMAKE_CURRENT_LIST_DIR}/util_oracle.py")
