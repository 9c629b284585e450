# The walk tests read libzt's exported names (through the window tests'
# command helper) and run their oracle script (numpy).
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_WALKS_ORACLE="${CMAKE_CURRENT_LIST_DIR}/walks_oracle.py")
