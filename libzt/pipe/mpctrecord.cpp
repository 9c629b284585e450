// Record and playback files of multiprocess clip textures: one 48-byte
// record per apply (the frame, then 44 bytes of settings), a -1 frame at
// the end, every field a little-endian 32-bit word. Playback takes the
// records at the frame distances they were written at; a record whose
// values the clip texture cannot take is skipped with a warning.
#include <ztMPClipTexture.h>
#include <ztClipTexture.h>
#include <ztNotify.h>
#include <ztProcess.h>

#include <cmath>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// A record body holds this many words. The words array in write_to_record_file and the w[] indices
// in read_from_play_file must keep the same order and count, or files already written no longer
// read back.
enum { BODY_WORDS = 11, BODY_BYTES = 4 * BODY_WORDS };

// Shifting puts the lowest byte first whatever the byte order of the machine: 0x01020304 is stored
// as 04 03 02 01.
void putWord(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

uint32_t getWord(const unsigned char *p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t floatBits(float f)
{
    // The bits are copied rather than the value converted, so a float comes back from the file
    // exactly as it was. memcpy does this without reading a float through an integer pointer.
    uint32_t v;
    memcpy(&v, &f, sizeof v);
    return v;
}

float bitsFloat(uint32_t v)
{
    float f;
    memcpy(&f, &v, sizeof f);
    return f;
}

// The copy lets the caller's string go once the call returns. A NULL name stays NULL, which leaves
// recording or playback off.
char *copyName(const char *name) { return name ? strdup(name) : NULL; }

// Takes the pointer by reference so that it ends up NULL: a NULL name is what the two file steps
// read as "not asked for".
void forget(char *&name)
{
    free(name);
    name = NULL;
}

} // namespace

/* ---------------- starting and ending ---------------- */

void ztMPClipTexture::nb_beginRecord(const char *name)
{
    if (recordName) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY,
                 "ztMPClipTexture::beginRecord(\"%s\"): already recording \"%s\"\n",
                 name ? name : "(null)", recordName);
        return;
    }
    // No file is touched here. The name is the request, and the next write_to_record_file acts on
    // it.
    recordName = copyName(name);
}

void ztMPClipTexture::nb_endRecord()
{
    if (recordName == NULL) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "ztMPClipTexture::endRecord(): wasn't recording\n");
        return;
    }
    // The file stays open for now: write_to_record_file sees a file without a name and writes the
    // end of it.
    forget(recordName);
}

void ztMPClipTexture::nb_beginPlay(const char *name)
{
    if (playName) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY,
                 "ztMPClipTexture::beginPlay(\"%s\"): already playing \"%s\"\n",
                 name ? name : "(null)", playName);
        return;
    }
    playName = copyName(name);
}

void ztMPClipTexture::nb_endPlay()
{
    if (playName == NULL) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "ztMPClipTexture::endPlay(): wasn't playing\n");
        return;
    }
    // Only the name goes; read_from_play_file closes the file at its next call.
    forget(playName);
}

/* ---------------- the record step ---------------- */

void ztMPClipTexture::write_to_record_file()
{
    if (recordName == NULL) {
        if (recordFile == NULL)
            return;
        // Recording has been ended: the terminator, then the file closes.
        unsigned char end[4];
        // Read back as a signed word this is -1, the stamp at which playback closes normally.
        putWord(end, 0xffffffffu);
        bool ok = true;
        // The flush makes buffered bytes reach the file here, so that a full disk shows up as an
        // error now.
        if (fwrite(end, 1, 4, recordFile) != 4 || fflush(recordFile) != 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "Error writing terminator to record file \"%s\"",
                     recordFileName);
            ok = false;
        }
        if (fclose(recordFile) != 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "Error closing record file \"%s\"",
                     recordFileName);
            ok = false;
        }
        if (ok)
            ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Closed record file");
        // The stream is gone after fclose even when that fails, so the pointer is dropped on both
        // paths.
        recordFile = NULL;
        forget(recordFileName);
        return;
    }

    if (recordFile == NULL) {
        recordFile = fopen(recordName, "wb");
        if (recordFile == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "Can't open record file \"%s\" for writing",
                     recordName);
            // Dropping the name ends the request; otherwise the open would be tried again, with
            // its warning, at each later step.
            forget(recordName);
            return;
        }
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Opened record file \"%s\"\n", recordName);
        // The file needs its own copy of the name: nb_endRecord has already freed recordName when
        // the terminator's messages want it.
        recordFileName = copyName(recordName);
        // Counts the bytes of whole records: 144 after three, the length handed to ftruncate when
        // a write fails.
        recordEnd = 0;
    }

    unsigned char frame[4], body[BODY_BYTES];
    putWord(frame, (uint32_t)ztGetFrameCount());
    const uint32_t words[BODY_WORDS] = {
        (uint32_t)invalidBorder,      (uint32_t)virtualLODOffset, (uint32_t)numEffectiveLevels,
        floatBits(lodRange[0]),       floatBits(lodRange[1]),     applyMask,
        dtrMode,                      (uint32_t)fadeCount,        (uint32_t)center[0],
        (uint32_t)center[1],          (uint32_t)center[2],
    };
    for (int i = 0; i < BODY_WORDS; i++)
        putWord(body + 4 * i, words[i]);

    // Every record reaches the file before the next: a write that fails
    // ends the recording, and the file keeps its whole records only.
    const char *failure = NULL;
    if (fwrite(frame, 1, 4, recordFile) != 4)
        failure = "Couldn't write frame stamp to playback file %s";
    else if (fwrite(body, 1, BODY_BYTES, recordFile) != BODY_BYTES || fflush(recordFile) != 0)
        failure = "Couldn't write to playback file %s";
    if (failure == NULL) {
        recordEnd += 4 + BODY_BYTES;
        return;
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, failure, recordName);
    if (ftruncate(fileno(recordFile), (off_t)recordEnd) != 0)
        clearerr(recordFile);
    fclose(recordFile);
    recordFile = NULL;
    forget(recordFileName);
    // With file and name both gone the next call returns at once, so no terminator is written.
    // Playing such a file ends with the warning about a missing frame stamp.
    forget(recordName);
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Closed record file");
}

/* ---------------- the playback step ---------------- */

void ztMPClipTexture::closePlayFile(const char *message)
{
    if (message)
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "%s", message);
    // playFile must be open here. Dropping playName as well keeps the next step from opening the
    // file again and playing it from the start.
    fclose(playFile);
    playFile = NULL;
    forget(playFileName);
    forget(playName);
    curStamp = -1;
}

// Expects a clip texture, which the caller tests for first. ints holds the invalid border, LOD
// offset, effective levels and fade count, in that order.
bool ztMPClipTexture::playedValuesFit(const int32_t ints[], const float range[2]) const
{
    int lo, hi;
    clipTex->getLODOffsetLimit(&lo, &hi);
    // The offset must lie in the clip texture's limits and also in 0..ZTCT_MAX_LEVELS - 1. The
    // warning prints the overlap: limits of -2..5 are shown as 0..5.
    if (ints[1] < lo || ints[1] > hi || ints[1] < 0 || ints[1] >= ZTCT_MAX_LEVELS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Playback file %s: virtual LOD offset %d is outside %d..%d; record skipped",
                 playFileName, ints[1], lo < 0 ? 0 : lo,
                 hi >= ZTCT_MAX_LEVELS ? ZTCT_MAX_LEVELS - 1 : hi);
        return false;
    }
    clipTex->getNumEffectiveLevelsLimit(&lo, &hi);
    // This is a count, not an index, so its fixed bounds are 1 and ZTCT_MAX_LEVELS.
    if (ints[2] < lo || ints[2] > hi || ints[2] < 1 || ints[2] > ZTCT_MAX_LEVELS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Playback file %s: effective levels %d is outside %d..%d; record skipped",
                 playFileName, ints[2], lo < 1 ? 1 : lo,
                 hi > ZTCT_MAX_LEVELS ? ZTCT_MAX_LEVELS : hi);
        return false;
    }
    float minLo, minHi, maxLo, maxHi;
    clipTex->getMinLODLimit(&minLo, &minHi);
    clipTex->getMaxLODLimit(&maxLo, &maxHi);
    // Written as the negation of "all in range" so that a NaN from the file is refused: each
    // comparison with NaN is false. Testing for "below or above" would let it through.
    if (!(range[0] >= minLo && range[0] <= minHi && range[1] >= maxLo && range[1] <= maxHi)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Playback file %s: LOD range %f..%f is outside %f..%f, %f..%f; record skipped",
                 playFileName, (double)range[0], (double)range[1], (double)minLo, (double)minHi,
                 (double)maxLo, (double)maxHi);
        return false;
    }
    if (ints[3] < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Playback file %s: fade count %d is negative; record skipped", playFileName,
                 ints[3]);
        return false;
    }
    return true;
}

void ztMPClipTexture::read_from_play_file()
{
    if (playName == NULL) {
        if (playFile)
            closePlayFile("Closed playback file before completing playback");
        return;
    }
    if (playFile == NULL) {
        playFile = fopen(playName, "rb");
        if (playFile == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "Can't open playback file \"%s\" for reading",
                     playName);
            forget(playName);
            return;
        }
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Opened playback file \"%s\"\n", playName);
        playFileName = copyName(playName);
        // -1 in playBase means nothing has been played yet, so the first record is taken at once
        // whatever its stamp.
        playBase = recordedBase = curStamp = -1;
    }

    // curStamp keeps a stamp already read while its frame has not come. Reading again on a waiting
    // frame would take body bytes for a stamp.
    if (curStamp == -1) {
        unsigned char w[4];
        if (fread(w, 1, 4, playFile) != 4) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "Couldn't read frame stamp from playback file %s", playFileName);
            closePlayFile("Closed playback file");
            return;
        }
        const int32_t stamp = (int32_t)getWord(w);
        if (stamp == -1) {
            closePlayFile("Closed playback file");
            return;
        }
        if (stamp < 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Bad frame stamp %d in playback file %s",
                     stamp, playFileName);
            closePlayFile("Closed playback file");
            return;
        }
        curStamp = stamp;
    }

    const int now = ztGetFrameCount();
    // Widened to 64 bits so that the difference of two frame numbers cannot overflow.
    const long long since = (long long)now - playBase;
    const long long orig = (long long)curStamp - recordedBase;
    // With records at frames 100 and 103, the first played at 500, the second waits at 501 (1 < 3)
    // and is taken at 503. Taken late, at 505, it makes 505 the new base, so delays are not caught
    // up.
    if (playBase != -1 && since < orig) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "Playback(frame +%lld, orig +%lld) (before its time)", since, orig);
        return;
    }

    unsigned char body[BODY_BYTES];
    if (fread(body, 1, BODY_BYTES, playFile) != BODY_BYTES) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Couldn't read item from playback file %s",
                 playFileName);
        closePlayFile("Closed playback file");
        return;
    }
    uint32_t w[BODY_WORDS];
    for (int i = 0; i < BODY_WORDS; i++)
        w[i] = getWord(body + 4 * i);
    const int32_t ints[4] = {(int32_t)w[0], (int32_t)w[1], (int32_t)w[2], (int32_t)w[7]};
    const float range[2] = {bitsFloat(w[3]), bitsFloat(w[4])};
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
             "Playback(frame +%lld, orig +%lld): ib=%d,lodO=%d,eL=%d,range=%f..%f,aM=%#x,DTRM=%x,"
             "fr=%d,c=%d,%d,%d\n",
             since, orig, ints[0], ints[1], ints[2], (double)range[0], (double)range[1], w[5],
             w[6], ints[3], (int32_t)w[8], (int32_t)w[9], (int32_t)w[10]);

    // Without a clip texture there is nothing the values could be checked
    // against, and nothing they would drive: they change nothing.
    if (clipTex && playedValuesFit(ints, range)) {
        // The fields change only after the whole record has passed, so a skipped one leaves the
        // previous settings complete.
        invalidBorder = ints[0];
        virtualLODOffset = ints[1];
        numEffectiveLevels = ints[2];
        lodRange[0] = range[0];
        lodRange[1] = range[1];
        applyMask = w[5];
        dtrMode = w[6];
        fadeCount = ints[3];
        center[0] = (int32_t)w[8];
        center[1] = (int32_t)w[9];
        center[2] = (int32_t)w[10];
    }
    // The bases move on for a skipped record too, which keeps the next record at its written
    // distance.
    playBase = now;
    recordedBase = curStamp;
    curStamp = -1;
}
