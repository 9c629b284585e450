// A fake light-point board behind the library's device interface: board
// memory, the information record, every request recorded, and failures
// or busy answers on demand. VME bus windows keep their contents between
// mappings, as bus memory does.
#ifndef ZT_TESTS_QV_VIDEO_FAKELPB_H
#define ZT_TESTS_QV_VIDEO_FAKELPB_H

#include "display/lpb.h"

#include <map>
#include <string>
#include <vector>

namespace zttest {

struct LPBRequest {
    unsigned long request;
    std::vector<uint32_t> words; // the argument as 32-bit words
};

struct VMEMapping {
    size_t length;
    int prot;
    int flags;
    off_t offset;
};

class FakeBoard {
public:
    // Installs itself as the device; the system device comes back on
    // destruction.
    FakeBoard();
    ~FakeBoard();

    LPB_info info{};
    std::vector<char> memory = std::vector<char>(ZTCALLIG_BOARD_MEMORY);
    std::vector<LPBRequest> requests;
    std::vector<VMEMapping> vmeMaps;
    std::vector<std::string> opened;
    int openFiles = 0; // opened and not yet closed
    int mapped = 0;    // mapped and not yet unmapped

    // Failure controls.
    bool noDevice = false;    // open of the board device fails
    bool noMmap = false;      // board memory cannot be mapped
    bool noVMEMmap = false;
    bool failMunmap = false;
    ssize_t readSize = -1;    // bytes a read answers (-1: the whole record)
    // Per request: answer EAGAIN this many times first, then fail with
    // `error` (0: succeed).
    std::map<unsigned long, long> busy;
    std::map<unsigned long, int> error;

    // The bus memory at a VME address (mapped at least once).
    uint32_t vmeWord(uint64_t address, size_t index);
    int count(unsigned long request) const;

    static FakeBoard *current;

private:
    std::map<off_t, std::vector<char>> vme_;
    std::map<unsigned long, long> tries_;
    friend struct FakeCalls;
};

// A board information record as a typical raster-less board reports it.
LPB_info boardInfo(int nbChannels, int enabledMask, int vendor = 1, uint32_t vmeBase = 0);

} // namespace zttest

#endif
