# The private X servers of the window tests, the library whose exported
# names the tests read, and the view tests' oracle script (numpy).
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_CHANNEL_ORACLE="${CMAKE_CURRENT_LIST_DIR}/view_oracle.py")
