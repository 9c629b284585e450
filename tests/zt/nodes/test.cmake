# The node tests read libzt's exported names, run their bound oracle
# (numpy) and run commands through the window tests' helper.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_NODES_ORACLE="${CMAKE_CURRENT_LIST_DIR}/bound_oracle.py")
