// A stand-in for the texture class with the setters and getters the file
// readers and writers use, holding what they set the way a texture does:
// the image, the list and (here) the level textures are referenced.
#ifndef ZT_TESTS_QV_TEXTURE_FAKETEX_H
#define ZT_TESTS_QV_TEXTURE_FAKETEX_H

#include <ztList.h>
#include <ztMemory.h>
#include <ztObject.h>

#include <map>
#include <string>
#include <vector>

class FakeTex : public ztObject {
public:
    FakeTex() = default;
    ~FakeTex() override
    {
        ztMemory::unrefDelete(image_);
        ztMemory::unrefDelete(list_);
        for (FakeTex *l : levels_)
            ztMemory::unrefDelete(l);
    }

    void setName(const char *name) { name_ = name; }
    const std::string &name() const { return name_; }

    void setImage(unsigned int *image, int components, int s, int t, int r)
    {
        ztMemory::ref(image);
        ztMemory::unrefDelete(image_);
        image_ = image;
        components_ = components;
        s_ = s;
        t_ = t;
        r_ = r < 2 ? 1 : r;
        setImageCalls++;
    }
    void getImage(unsigned int **image, int *components, int *s, int *t, int *r) const
    {
        if (image) *image = image_;
        if (components) *components = components_;
        if (s) *s = s_;
        if (t) *t = t_;
        if (r) *r = r_;
    }
    unsigned int *image() const { return image_; }
    int components() const { return components_; }
    int s() const { return s_; }
    int t() const { return t_; }
    int r() const { return r_; }

    // Kinds 1 (internal format), 2 (external type), 4 (mipmap building),
    // 9 (external format) with a texture's initial values.
    void setFormat(int kind, int value) { formats_[kind] = value; }
    int getFormat(int kind) const
    {
        auto it = formats_.find(kind);
        return it == formats_.end() ? -1 : it->second;
    }

    void setLevel(int level, FakeTex *tex)
    {
        if (level >= (int)levels_.size())
            levels_.resize((size_t)level + 1, nullptr);
        ztMemory::ref(tex);
        ztMemory::unrefDelete(levels_[(size_t)level]);
        levels_[(size_t)level] = tex;
    }
    FakeTex *getLevel(int level) const
    {
        return level >= 0 && level < (int)levels_.size() ? levels_[(size_t)level] : nullptr;
    }
    int numLevels() const { return levels_.empty() ? 0 : (int)levels_.size() - 1; }

    void setList(ztList *list)
    {
        ztMemory::ref(list);
        ztMemory::unrefDelete(list_);
        list_ = list;
    }
    ztList *getList() const { return list_; }

    int setImageCalls = 0;

private:
    std::string name_;
    unsigned int *image_ = nullptr;
    int components_ = -1, s_ = 0, t_ = 0, r_ = 0;
    std::map<int, int> formats_{{1, 0x7fff}, {2, 0x1401}, {4, 1}, {9, 0x7fff}};
    std::vector<FakeTex *> levels_;
    ztList *list_ = nullptr;
};

#endif
