# The plug-ins' entries are called directly as well as through ztdLoadFile.
target_link_libraries(c_plugins PRIVATE ztdxf ztpoly ztlsa ztbpoly ztkvo ztbin)
