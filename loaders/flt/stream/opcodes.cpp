// The names of the opcodes 0 to 125, as messages about records quote them.
#include "stream.h"

// Turns an opcode into printable text by direct indexing, so position is meaning: an entry
// inserted or dropped in the middle shifts the name of each later opcode, and one missing at the
// end leaves a NULL there without a compile error. Gaps are held by "undefined", as at 23, though
// the swap pass does handle that opcode as a continuation record.
const char *const fltOpcodeNames[FLT_NUM_OPCODE_NAMES] = {
    "undefined", "header", "group", "lod", "object", "poly", "vertex", "vert_abs", "vert_shad",
    "vert_norm", "push", "pop", "translate_v3", "dof", "ddof", "undefined", "instance_ref_v3",
    "instance_def_v3", "undefined", "push_sf", "pop_sf", "push_ext", "pop_ext", "undefined",
    "undefined", "undefined", "undefined", "undefined", "undefined", "undefined", "undefined",
    "comment", "color_table", "long_id", "undefined", "undefined", "undefined", "undefined",
    "undefined", "undefined", "translate_v4", "rotate_point_v5", "rotate_edge", "scale",
    "translate", "scale_xyz", "rotate_point", "rs_to_point", "put", "matrix", "vector", "bbox",
    "undefined", "undefined", "undefined", "bsp", "undefined", "undefined", "undefined",
    "undefined", "replicate", "instance_ref", "instance_def", "external_ref", "texture_ref",
    "eyepoints", "material_table", "dvert_table", "dvert_abs", "dvert_norm", "dvert_norm_tex",
    "dvert_tex", "dvert_list", "dlod", "dbbox", "undefined", "drotate_edge", "dscale",
    "dtranslate", "dscale_zyx", "drotate_point", "drs_to_point", "dput", "deyepoints", "mesh",
    "mesh_swap", "mesh_vertex", "road", "road_zone", "morph_vertices", "behavior_palette",
    "sound", "road_path", "sound_table", "general_matrix", "text", "switch", "line_style",
    "clip_plane", "undefined", "extension", "light_source", "light_palette", "Delaunay",
    "Delaunay_data", "bounding_sphere", "bounding_cyl", "bounding_hull", "center", "orient",
    "bound_hist_v14", "lightpoint", "texmap_palette", "material", "cname_palette", "cat",
    "cat_data", "attr_grid", "attr_helper", "bounding_hist", "attr_surface", "attr_torsion",
    "push_attr", "pop_attr", "lightpoint_data", "attr_adapter",
};

// Answers a string literal for any int, never NULL, so callers can pass the result straight to a
// %s; it must not be freed.
const char *GetOpcodeName(int opcode)
{
    // Out-of-range values do arrive: a file cut short before a record's length is reported with
    // opcode -1, which would otherwise read before the table.
    if (opcode < 0 || opcode >= FLT_NUM_OPCODE_NAMES)
        return "Bad opcode number for name";
    return fltOpcodeNames[opcode];
}
