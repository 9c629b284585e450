# The pseudo-loaders' entries and ztuFixLODs are called directly; the poly
# plug-in loads the file they wrap.
target_link_libraries(c_pseudo PRIVATE ztrot zttrans ztscale ztdoublerot ztdoubletrans
                      ztdoublescale ztlodfix ztvct ztproc ztpoly)
