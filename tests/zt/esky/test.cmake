# The private X servers of the draw tests, the flat quads of the
# multi-window rig (with the frame tests' helpers it uses), the library
# whose exported names the tests read, and the fog texture's oracle
# script (numpy).
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../multiwin/multiwin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display
  ${CMAKE_CURRENT_LIST_DIR}/../multiwin ${CMAKE_CURRENT_LIST_DIR}/../frame)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_ESKY_ORACLE="${CMAKE_CURRENT_LIST_DIR}/fogtex_oracle.py")
