# The substclip entry is called directly as well as through ztdLoadFile;
# its base scene is a poly file.
target_link_libraries(c_substclip PRIVATE ztsubstclip ztpoly)
