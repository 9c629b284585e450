// Files that are missing, that cannot be opened or read, that are empty,
// or that hold another format, loaded through ztdLoadFile as an
// application loads them: every format answers NULL with one message,
// which names the file; a file that is missing or cannot be opened or read
// gives it at Warning severity, class Resource.
#include <ztdplugins.h>
#include <ztdu.h>

#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

using namespace plugintest;

namespace {

// Files other tools write: a drawing of block references (ezdxf), an
// image (Pillow) and an elevation grid (GDAL).
const char *const kWriters = R"(
import subprocess, sys
import ezdxf
from PIL import Image

d = sys.argv[1]
doc = ezdxf.new("R12")
panel = doc.blocks.new(name="PANEL")
panel.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
msp = doc.modelspace()
for i in range(4):
    msp.add_blockref("PANEL", (2 * i, 0, 0), dxfattribs={"rotation": 15 * i})
msp.add_line((0, 0, 0), (8, 0, 0))
doc.saveas(d + "/drawing.dxf")

Image.new("RGB", (24, 16), (200, 40, 30)).save(d + "/picture.png")

with open(d + "/grid.asc", "w") as f:
    f.write("ncols 4\nnrows 3\nxllcorner -105\nyllcorner 40\n"
            "cellsize 0.000833333333\nNODATA_value -32767\n")
    for r in range(3):
        f.write(" ".join(str(100 + 10 * r + c) for c in range(4)) + "\n")
subprocess.run(["gdal_translate", "-q", "-of", "USGSDEM", "-a_srs", "EPSG:4326",
                d + "/grid.asc", d + "/grid.dem"], check=True)
)";

enum Kind { Missing, Folder, Unreadable, Empty, ForeignText, ForeignBinary };
const char *const kKindNames[] = {"missing",     "folder",       "unreadable",
                                  "empty",       "foreign text", "foreign binary"};

// The messages a load gives at the default threshold, each as
// "<severity>/<class> <text>".
std::vector<std::string> loadMessages(const std::string &name)
{
    zttest::NotifyCapture cap(ZT_NFY_NOTICE);
    EXPECT_EQ(ztdLoadFile(name.c_str()), nullptr) << name;
    return cap.lines(ZT_NFY_NOTICE);
}

// "" when the messages are one Warning that names `file` (of class
// Resource when asked), else what is wrong.
std::string oneWarningNaming(const std::vector<std::string> &lines, const std::string &file,
                             bool resource)
{
    std::string all;
    for (size_t i = 0; i < lines.size() && i < 4; i++)
        all += "\n    " + lines[i];
    if (lines.size() > 4)
        all += "\n    ...";
    if (lines.size() != 1)
        return std::to_string(lines.size()) + " messages" + all;
    if (lines[0].find(file) == std::string::npos)
        return "the file is not named" + all;
    if (lines[0].compare(0, 2, "2/") != 0 || (resource && lines[0].compare(0, 4, "2/2 ") != 0))
        return std::string(resource ? "not a Resource Warning" : "not a Warning") + all;
    return "";
}

} // namespace

TEST(Unreadable, EveryFormatGivesOneMessageNamingTheFile)
{
    loadertest::configure();
    zttest::TempDir dir;
    {
        std::ofstream(dir.path("writers.py")) << kWriters;
        run("/usr/bin/python3 " + dir.path("writers.py") + " " + dir.dir());
    }
    const std::string drawing = slurp(dir.path("drawing.dxf")),
                      picture = slurp(dir.path("picture.png")), grid = slurp(dir.path("grid.dem"));
    ASSERT_GT(drawing.size(), 1000u);
    ASSERT_GT(picture.size(), 50u);
    ASSERT_GT(grid.size(), 1024u);
    // The grid loader's texture is there, so that its own file decides.
    ztdConverterAttr_post(1, (void *)dir.path("picture.png").c_str());
    // The OpenFlight loader's banner comes with its first load.
    loadMessages(dir.path("none.flt"));

    const bool root = geteuid() == 0; // reads what mode 000 forbids
    const char *const exts[] = {"flt", "dxf", "poly", "lsa", "bpoly", "kvo", "bin",
                                "dem", "dted", "dt0", "dt1", "dt2", "evt", "post"};
    std::string faults;
    for (const char *ext : exts)
        for (Kind kind : {Missing, Folder, Unreadable, Empty, ForeignText, ForeignBinary}) {
            if (kind == Unreadable && root)
                continue;
            const std::string name = kKindNames[kind], file = dir.path(name + "." + ext);
            const std::string foreign = std::string(ext) == "dxf" ? grid : drawing;
            if (kind == Folder) {
                ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
            } else if (kind != Missing) {
                std::ofstream(file, std::ios::binary)
                    << (kind == ForeignText ? foreign : kind == Empty ? "" : picture);
            }
            if (kind == Unreadable) {
                ASSERT_EQ(chmod(file.c_str(), 0), 0);
            }
            const std::string fault =
                oneWarningNaming(loadMessages(file), file, kind <= Unreadable);
            if (!fault.empty())
                faults += std::string(ext) + ", " + name + ": " + fault + "\n";
        }
    // A pseudo-loader over a base file that cannot be loaded: the base's
    // one message.
    std::ofstream(dir.path("empty2.bpoly"));
    const struct {
        const char *name, *base;
        bool resource;
    } wrapped[] = {{"model.flt.90,0,0.rot", "model.flt", true},
                   {"empty2.bpoly.2.scale", "empty2.bpoly", false}};
    for (const auto &w : wrapped) {
        const std::string fault = oneWarningNaming(loadMessages(dir.path(w.name)),
                                                   dir.path(w.base), w.resource);
        if (!fault.empty())
            faults += std::string(w.name) + ": " + fault + "\n";
    }
    EXPECT_EQ(faults, "");
}
