// Loading a file through the plug-in of its extension, and finding data
// files.
#include <ztdu.h>

#include "openfile.h"

#include <ztFilePath.h>
#include <ztdplugins.h>
#include <ztflt.h>
#include <ztNotify.h>

#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

typedef ztNode *(*LoadFunc)(const char *);

// Runs a plug-in's converter set-up through its own type: the OpenFlight
// loader's answers an int, the others' (the post loader's among them)
// nothing.
void initConverter(const std::string &ext, void *init)
{
    if (ext == "flt")
        reinterpret_cast<decltype(&ztdInitConverter_flt)>(init)();
    else
        reinterpret_cast<decltype(&ztdInitConverter_post)>(init)();
}

int nesting = 0;
std::set<void *> initialised;

// Extensions served by the plug-in of another (lower case): the names
// other tools give the files of a format.
const struct {
    const char *ext, *plugin;
} aliases[] = {
    {"dt0", "dted"}, // DTED levels 0, 1 and 2
    {"dt1", "dted"},
    {"dt2", "dted"},
};

// The plug-in extension an extension is served by.
std::string pluginFor(const std::string &ext)
{
    for (const auto &a : aliases)
        if (ext == a.ext)
            return a.plugin;
    return ext;
}

// The extension of name: after the last '.' of its last component;
// empty when there is none or it holds other than letters, digits, '_'.
std::string extensionOf(const char *name)
{
    const char *base = strrchr(name, '/');
    base = base ? base + 1 : name;
    const char *dot = strrchr(base, '.');
    if (dot == NULL || dot[1] == '\0')
        return std::string();
    for (const char *c = dot + 1; *c; c++)
        if (!isalnum((unsigned char)*c) && *c != '_')
            return std::string();
    return std::string(dot + 1);
}

// Why a plug-in was not opened: not found at all, or found and refused.
enum class Open { Found, Missing, Refused };

// A place without a readable file of the plug-in's name (nothing there, or
// a folder) is passed over.
Open openAt(const std::string &path, void *&handle, std::string &error)
{
    if (access(path.c_str(), R_OK) != 0 || ztdu::isFolder(path))
        return Open::Missing;
    dlerror();
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != NULL)
        return Open::Found;
    const char *e = dlerror();
    error = e ? e : "unknown error";
    return Open::Refused;
}

// Finds and opens libzt<ext>.so along the lookup's steps.
Open openPlugin(const std::string &ext, void *&handle, std::string &error)
{
    const std::string lib = "libzt" + ext + ".so";
    handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle != NULL)
        return Open::Found;

    std::vector<std::string> dirs;
    Dl_info info;
    if (dladdr((void *)&ztdLoadFile, &info) != 0 && info.dli_fname != NULL) {
        std::string own(info.dli_fname);
        const size_t slash = own.rfind('/');
        if (slash != std::string::npos)
            dirs.push_back(own.substr(0, slash));
    }
    for (const std::string &d : ztdu::searchFolders())
        dirs.push_back(d);
    for (const std::string &d : dirs) {
        const Open r = openAt(d + "/" + lib, handle, error);
        if (r != Open::Missing)
            return r;
    }

    // The dynamic loader's own search (a bare name never reaches the
    // current folder there).
    dlerror();
    handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != NULL)
        return Open::Found;
    const char *e = dlerror();
    error = e ? e : "unknown error";
    return strstr(error.c_str(), "No such file") ? Open::Missing : Open::Refused;
}

// A load under way: its depth, and the output budget it shares with
// the loads it makes.
struct Nesting {
    Nesting()
    {
        nesting++;
        ztdBeginLoad();
    }
    ~Nesting()
    {
        ztdEndLoad();
        nesting--;
    }
};

ztNode *loadFile(const char *name)
{
    if (name == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdLoadFile() NULL file name.");
        return NULL;
    }
    const std::string ext = extensionOf(name);
    if (ext.empty()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdLoadFile() No loadable extension in \"%s\".",
                 name);
        return NULL;
    }
    if (nesting >= ZTD_MAX_NESTING) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztdLoadFile() Loads nested more than %d deep: \"%s\" refused.",
                 ZTD_MAX_NESTING, name);
        return NULL;
    }

    // The extension as written, then in lower case, each through the
    // aliases.
    std::string lower(ext);
    for (char &c : lower)
        c = (char)tolower((unsigned char)c);
    std::vector<std::string> tries{pluginFor(ext)};
    if (pluginFor(lower) != tries[0])
        tries.push_back(pluginFor(lower));

    for (const std::string &e : tries) {
        void *handle = NULL;
        std::string error;
        const Open r = openPlugin(e, handle, error);
        if (r == Open::Missing)
            continue;
        if (r == Open::Refused) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdLoadFile() Cannot open libzt%s.so: %s",
                     e.c_str(), error.c_str());
            return NULL;
        }
        const std::string entry = "ztdLoadFile_" + e;
        dlerror();
        LoadFunc load = (LoadFunc)dlsym(handle, entry.c_str());
        if (load == NULL) {
            const char *why = dlerror();
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdLoadFile() libzt%s.so has no %s: %s",
                     e.c_str(), entry.c_str(), why ? why : "no such symbol");
            dlclose(handle);
            return NULL;
        }
        if (initialised.insert(handle).second) {
            if (void *init = dlsym(handle, ("ztdInitConverter_" + e).c_str()))
                initConverter(e, init);
        }
        Nesting level;
        return load(name);
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdLoadFile() No loader libzt%s.so for \"%s\".",
             ext.c_str(), name);
    return NULL;
}

} // namespace

// An exception of the library or of a plug-in ends here, as a failure
// would.
extern "C" ztNode *ztdLoadFile(const char *name)
{
    try {
        return loadFile(name);
    } catch (const std::bad_alloc &) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztdLoadFile() Out of memory loading \"%s\": not loaded.", name ? name : "");
    } catch (...) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdLoadFile() Loading \"%s\" failed: not loaded.",
                 name ? name : "");
    }
    return NULL;
}

extern "C" FILE *ztdOpenFile(const char *name)
{
    if (name == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdOpenFile() NULL file name.");
        return NULL;
    }
    std::string path;
    FILE *f = ztdu::openOnPath(name, path);
    if (f == NULL && path.empty())
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdOpenFile() Cannot find \"%s\".", name);
    else if (f == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdOpenFile() Cannot open \"%s\": %s.",
                 path.c_str(), strerror(errno));
    return f;
}
