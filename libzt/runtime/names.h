// Names kept in a table of names: node names and LOD-state names have a
// table each, under one rule. A name is a referenced block of the shared
// arena, which the copies of an object share; the object is entered in
// the table under its name's key.
#ifndef ZT_RUNTIME_NAMES_H
#define ZT_RUNTIME_NAMES_H

#include <ztHashTable.h>
#include <ztMemory.h>

#include <mutex>

struct _ztNames {
    _ztHashTable *&table; // made by ztInit; names given before are kept, not entered
    std::mutex &lock;
    _ztHashCmpFunc named; // (name, entry): the entry's object has the name

    // The key of a name (-1 for NULL).
    static int key(const char *name);
    // A referenced copy of name; NULL for NULL, and when memory is short.
    static char *copy(const char *name);

    void remove(const char *name, void *obj) const;
    // Enters obj under name; `held` tells whether the table held obj under
    // the name's key already. 1 when no other object of the table has the
    // name, else 0.
    int enter(const char *name, void *obj, bool *held) const;
    // The one object that has the name; NULL for none or several.
    void *find(const char *name) const;

    // Gives obj, whose name is `name`, the name newName (NULL: none): the
    // new name is copied first (it may be the old one's memory), the old
    // one leaves the table and is released, the new one is entered; each
    // change records update `code` on obj. Answers as enter does, and 0
    // when memory is short.
    template <class T>
    int rename(char *&name, const char *newName, T *obj, int code, bool *held) const
    {
        *held = false;
        char *c = copy(newName);
        if (newName && c == NULL)
            return 0;
        if (name) {
            remove(name, obj);
            ztMemory::unrefDelete(name);
            name = NULL;
            obj->zt_addUpdate(code);
        }
        if (c == NULL)
            return 1;
        name = c;
        obj->zt_addUpdate(code);
        return enter(name, obj, held);
    }
};

#endif
