# The shell-command helper of the window tests (Python oracle, exported
# names), libzt's path and the oracle script.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_FSTATS_ORACLE="${CMAKE_CURRENT_LIST_DIR}/fstats_oracle.py")
