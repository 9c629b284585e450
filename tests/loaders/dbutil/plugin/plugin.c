/* A loader plug-in for the lookup tests, built once per extension
 * (ZT_TEST_EXT). It calls back into the test program, which records the
 * call and builds what the load answers. ZT_TEST_UNRESOLVED leaves a
 * symbol that nothing defines; ZT_TEST_NO_ENTRY leaves out the entry. */
#define STR2(x) #x
#define STR(x) STR2(x)
#define JOIN2(a, b) a##b
#define JOIN(a, b) JOIN2(a, b)

typedef struct ztNode ztNode;

extern ztNode *zttestPluginLoad(const char *ext, const char *name);
extern void zttestPluginInit(const char *ext);

#ifdef ZT_TEST_UNRESOLVED
extern int zttestNothingDefinesThis(void);
#endif

__attribute__((visibility("default"))) void JOIN(ztdInitConverter_, ZT_TEST_EXT)(void)
{
    zttestPluginInit(STR(ZT_TEST_EXT));
}

#ifndef ZT_TEST_NO_ENTRY
__attribute__((visibility("default"))) ztNode *JOIN(ztdLoadFile_, ZT_TEST_EXT)(const char *name)
{
#ifdef ZT_TEST_UNRESOLVED
    if (zttestNothingDefinesThis() < 0)
        return 0;
#endif
    return zttestPluginLoad(STR(ZT_TEST_EXT), name);
}
#endif
