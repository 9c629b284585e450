# The library whose exported names the tests read, the private X servers
# of the draw test, and the LOD tests' oracle script (numpy).
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_LOD_ORACLE="${CMAKE_CURRENT_LIST_DIR}/lod_oracle.py")
