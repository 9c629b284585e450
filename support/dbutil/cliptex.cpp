/*
 * Reads a line-based text description of a clip texture, checks it and builds the library objects
 * for it. The loading entry point at the end finds and reads the file into memory, the parser
 * turns the text into a configuration, and the builder makes a clip texture with one image cache
 * per level. The builder checks no sizes itself and relies on the parser's rules, such as tiles of
 * at least one texel and one entry per level. Failures before building end in a warning and a NULL
 * result, with the parser passing its reason and line number back for the message.
 */
#include "cliptex.h"
#include "openfile.h"

#include <ztdu.h>
#include <ztFilePath.h>
#include <ztImageCache.h>
#include <ztImageTile.h>
#include <ztNotify.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sstream>

namespace ztdu {

namespace {

// This bound also keeps the int arithmetic below in range: doubling it gives 33554432, and its
// base-two logarithm, 24, is why level numbers end at 24.
const int maxSize = 1 << 24;        // texels a side
const size_t maxFileSize = 1 << 20; // bytes
const int maxLineLength = 1024;

bool powerOfTwo(long long v) { return v > 0 && (v & (v - 1)) == 0; }

// Rounds up for other values but is exact for the powers of two the parser lets through: 1024
// gives 10, and 1 gives 0.
int log2of(int v)
{
    int l = 0;
    while ((1 << l) < v)
        l++;
    return l;
}

// Whole-number fields: digits only, within [lo, hi].
bool number(const std::string &word, long long lo, long long hi, int &out)
{
    // Ten digits always fit a long long, so the conversion below cannot overflow before the range
    // check. Leading zeros count towards the ten.
    if (word.empty() || word.size() > 10)
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    const long long v = atoll(word.c_str());
    if (v < lo || v > hi)
        return false;
    out = (int)v;
    return true;
}

// A tile pattern the image cache accepts.
bool patternAccepted(const std::string &pattern, const std::vector<int> &codes)
{
    // Tries the pattern on a throwaway cache, so that the cache's own rules decide and a refusal
    // is known before anything is built.
    ztImageCache *probe = ztNewImageCache(NULL);
    if (probe == NULL)
        return false;
    // Notifications are silenced only around the trial call, and the previous handler is put back
    // straight after it. The caller reports a refusal with its own line number instead.
    const ztNotifyFuncType previous = ztGetNotifyHandler();
    ztNotifyHandler([](ztNotifyData *) {});
    ztImageCacheTileFileNameFormat(probe, pattern.c_str(), (int)codes.size(), codes.data());
    ztNotifyHandler(previous);
    const char *format = NULL;
    int nargs = 0;
    const int *got = NULL;
    ztGetImageCacheTileFileNameFormat(probe, &format, &nargs, &got);
    // Acceptance is read from the result: only a cache that now holds the same text took the
    // pattern.
    const bool ok = format != NULL && pattern == format;
    qvDelete(probe);
    return ok;
}

} // namespace

bool parseClipTexture(const char *text, size_t n, ClipTextureConfig &c, int &line,
                      std::string &why)
{
    line = 0;
    c = ClipTextureConfig();
    bool seenVirtual = false, seenClip = false;
    struct Pending {
        int line, level;
        ClipTextureConfig::Level l;
    };
    // Levels wait here because a level line may come before virtual_size, and the number of levels
    // is not known until the whole text is read.
    std::vector<Pending> levels;
    size_t at = 0;
    while (at < n) {
        line++;
        size_t end = at;
        while (end < n && text[end] != '\n')
            end++;
        if (end - at > (size_t)maxLineLength) {
            why = "line too long";
            return false;
        }
        std::string s(text + at, end - at);
        // Steps over the newline. A last line without one leaves the position past n, which ends
        // the loop just the same.
        at = end + 1;
        if (s.find('\0') != std::string::npos) {
            why = "not a text file";
            return false;
        }
        std::istringstream in(s);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        // A # starts a comment only at the first word; later in a line it is an ordinary part of a
        // value.
        if (w.empty() || w[0][0] == '#')
            continue;
        const std::string &key = w[0];
        // Expects exactly k words after the keyword, so extra words are refused as well as missing
        // ones.
        auto count = [&](size_t k) {
            if (w.size() == k + 1)
                return true;
            why = key + ": " + std::to_string(k) + " value" + (k > 1 ? "s" : "") + " expected";
            return false;
        };
        auto bad = [&](const char *what) {
            why = key + ": " + what;
            return false;
        };
        if (key == "virtual_size") {
            if (!count(2))
                return false;
            if (!number(w[1], 1, maxSize, c.virtualS) || !number(w[2], 1, maxSize, c.virtualT) ||
                !powerOfTwo(c.virtualS) || !powerOfTwo(c.virtualT))
                return bad("powers of two from 1 to 16777216 expected");
            seenVirtual = true;
        } else if (key == "clip_size") {
            if (!count(1))
                return false;
            if (!number(w[1], 1, maxSize, c.clipSize) || !powerOfTwo(c.clipSize))
                return bad("a power of two from 1 to 16777216 expected");
            seenClip = true;
        } else if (key == "tile_size") {
            if (!count(2))
                return false;
            if (!number(w[1], 1, maxSize, c.tileS) || !number(w[2], 1, maxSize, c.tileT) ||
                !powerOfTwo(c.tileS) || !powerOfTwo(c.tileT))
                return bad("powers of two from 1 to 16777216 expected");
        } else if (key == "invalid_border") {
            if (!count(1))
                return false;
            if (!number(w[1], 0, maxSize, c.border))
                return bad("a whole number expected");
        } else if (key == "effective_levels") {
            if (!count(1))
                return false;
            if (!number(w[1], 1, 25, c.effectiveLevels))
                return bad("a number of levels from 1 to 25 expected");
        } else if (key == "level") {
            Pending p;
            p.line = line;
            if (w.size() < 4 || !number(w[1], 0, 24, p.level))
                return bad("a level number from 0 to 24, \"tile\" or \"cache\" and a name expected");
            p.l.named = true;
            if (w[2] == "tile") {
                if (!count(3))
                    return false;
                p.l.wholeFile = true;
            } else if (w[2] == "cache") {
                // The keyword, level number, kind and name take the first four words; the rest are
                // argument codes.
                if (w.size() > 4 + ZTIC_MAX_NAME_ARGS)
                    return bad("at most 16 argument codes");
                for (size_t k = 4; k < w.size(); k++) {
                    int code;
                    if (!number(w[k], 0, ZTIC_ARG_FILEINDEX_R, code))
                        return bad("argument codes from 0 to 13 expected");
                    p.l.codes.push_back(code);
                }
            } else {
                return bad("\"tile\" or \"cache\" expected");
            }
            // Words are split at white space, so a name cannot contain any.
            p.l.name = w[3];
            if (p.l.name.size() > ZT_FILEPATH_MAX)
                return bad("name too long");
            levels.push_back(p);
        } else {
            why = "unknown keyword \"" + key.substr(0, 40) + "\"";
            return false;
        }
    }

    // The whole: sizes fit together, every level named once.
    line = 0;
    if (!seenVirtual || !seenClip) {
        why = seenVirtual ? "no clip_size" : "no virtual_size";
        return false;
    }
    const int largest = c.virtualS > c.virtualT ? c.virtualS : c.virtualT;
    const int smallest = c.virtualS < c.virtualT ? c.virtualS : c.virtualT;
    if (c.clipSize > smallest) {
        why = "clip_size larger than the virtual size";
        return false;
    }
    // Zero can only mean that no tile_size line was given, since the parser accepts sizes from 1.
    if (c.tileS == 0)
        c.tileS = c.tileT = c.clipSize;
    if (c.tileS > c.clipSize || c.tileT > c.clipSize) {
        why = "tile_size larger than the clip size";
        return false;
    }
    if (2 * c.border > c.clipSize) {
        why = "invalid_border above half the clip size";
        return false;
    }
    // The larger side decides: 4096 by 1024 gives 12 + 1 = 13 levels, numbered 0 to 12.
    const int numLevels = log2of(largest) + 1;
    if (c.effectiveLevels > numLevels) {
        why = "effective_levels above the number of levels";
        return false;
    }
    c.levels.assign((size_t)numLevels, ClipTextureConfig::Level());
    for (const Pending &p : levels) {
        // Puts the level's own line back, so the errors below point at it although the text has
        // already been read to its end.
        line = p.line;
        if (p.level >= numLevels) {
            why = "level " + std::to_string(p.level) + " beyond the last, " +
                  std::to_string(numLevels - 1);
            return false;
        }
        if (c.levels[(size_t)p.level].named) {
            why = "level " + std::to_string(p.level) + " named twice";
            return false;
        }
        if (!p.l.wholeFile && !patternAccepted(p.l.name, p.l.codes)) {
            why = "tile pattern refused";
            return false;
        }
        c.levels[(size_t)p.level] = p.l;
    }
    // A missing level belongs to no line, so the error is reported for the file as a whole.
    line = 0;
    for (int l = 0; l < numLevels; l++)
        if (!c.levels[(size_t)l].named) {
            why = "level " + std::to_string(l) + " not named";
            return false;
        }
    return true;
}

// Expects a configuration that passed parseClipTexture: tile sizes of zero would divide by zero
// below.
ztClipTexture *buildClipTexture(const ClipTextureConfig &c)
{
    ztClipTexture *ct = ztNewClipTexture(NULL);
    if (ct == NULL)
        return NULL;
    ztClipTextureVirtualSize(ct, c.virtualS, c.virtualT, 1);
    ztClipTextureClipSize(ct, c.clipSize);
    const int texS = c.clipSize < c.virtualS ? c.clipSize : c.virtualS;
    const int texT = c.clipSize < c.virtualT ? c.clipSize : c.virtualT;
    ztTexImage((ztTexture *)ct, NULL, 3, texS, texT, 1);
    for (size_t l = 0; l < c.levels.size(); l++) {
        const ClipTextureConfig::Level &level = c.levels[l];
        // Each level halves the one before and stops at one texel: for 4096 by 1024, level 11 is 2
        // by 1.
        const int s = c.virtualS >> l > 0 ? c.virtualS >> l : 1;
        const int t = c.virtualT >> l > 0 ? c.virtualT >> l : 1;
        // A whole-file level is a single tile of the level's full size; otherwise a tile is cut
        // down to levels smaller than it.
        const int ts = level.wholeFile || c.tileS > s ? s : c.tileS;
        const int tt = level.wholeFile || c.tileT > t ? t : c.tileT;
        const int rs = s < c.clipSize ? s : c.clipSize, rt = t < c.clipSize ? t : c.clipSize;
        ztImageTile *proto = ztNewImageTile(NULL);
        ztImageTileSize(proto, ts, tt, 1);
        ztImageCache *ic = ztNewImageCache(NULL);
        ztImageCacheImageSize(ic, s, t, 1);
        if (level.wholeFile)
            ztImageTileFileName(proto, level.name.c_str());
        else
            ztImageCacheTileFileNameFormat(ic, level.name.c_str(), (int)level.codes.size(),
                                           level.codes.data());
        ztImageCacheProtoTile(ic, proto);
        qvDelete(proto);
        ztImageCacheTexSize(ic, rs, rt, 1);
        // Rounds up so that at least one tile is kept: a whole-file level of 4096 with a clip size
        // of 1024 gives (1024 + 4095) / 4096 = 1.
        ztImageCacheMemRegionSize(ic, (rs + ts - 1) / ts, (rt + tt - 1) / tt, 1);
        ztClipTextureLevel(ct, (int)l, (ztObject *)ic);
    }
    ztClipTextureInvalidBorder(ct, c.border);
    if (c.effectiveLevels > 0)
        ztClipTextureNumEffectiveLevels(ct, c.effectiveLevels);
    return ct;
}

} // namespace ztdu

extern "C" ztClipTexture *ztdLoadClipTexture(const char *name)
{
    if (name == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdLoadClipTexture() NULL file name.");
        return NULL;
    }
    std::string path;
    FILE *f = ztdu::openOnPath(name, path);
    if (f == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdLoadClipTexture() Cannot open %s.", name);
        return NULL;
    }
    std::string text;
    char buf[4096];
    size_t got;
    // Stops once the limit is passed, so a huge file is not read whole; the surplus bytes are what
    // reveal it as too large.
    while ((got = fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= ztdu::maxFileSize)
        text.append(buf, got);
    // The error flag has to be read before fclose, after which the stream may not be used.
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed || text.size() > ztdu::maxFileSize) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdLoadClipTexture() %s: %s.", name,
                 failed ? "cannot be read" : "larger than 1 MiB");
        return NULL;
    }
    ztdu::ClipTextureConfig config;
    int line = 0;
    std::string why;
    if (!ztdu::parseClipTexture(text.data(), text.size(), config, line, why)) {
        if (line > 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdLoadClipTexture() %s line %d: %s.", name,
                     line, why.c_str());
        else
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdLoadClipTexture() %s: %s.", name,
                     why.c_str());
        return NULL;
    }
    return ztdu::buildClipTexture(config);
}
