# The private X servers of the window tests, the count of live GLX
# contexts, and the library whose exported names the tests read.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/glxcontexts.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE ZT_LIBZT_PATH="$<TARGET_FILE:zt>")
# The independent writer and reader of clip-texture record and playback
# files.
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
                           ZT_PLAYBACK_FILES="${CMAKE_CURRENT_LIST_DIR}/playback_files.py")
