// Applying one token's value from a level to the global state: through
// the internal setters (OpenGL now), through the public functions (which
// record when a display list is open), or on the state values alone.
#ifndef QV_STATE_TOKENAPPLY_H
#define QV_STATE_TOKENAPPLY_H

#include <ztGeoState.h>

// An enable, mode, value or multi-value token of src (not an attribute):
// the internal setter (gl) or its preprocess form.
void qvApplyTokenValue(const ztGeoState *src, int bit, bool gl);
// An attribute token of src, NULL or not: its internal apply (gl; TEXMAT
// only when non-NULL) or its preprocess form.
void qvApplyAttrValue(const ztGeoState *src, int bit, bool gl);
// Any token of g through its public function.
void qvPublicTokenValue(const ztGeoState *g, int bit);
// Runs and clears the post callback pending in the saved level, with
// ztInGStateFlag set for the call when `flagged`.
void qvRunPendingPost(bool flagged);

#endif
