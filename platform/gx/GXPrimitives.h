// The back end's own full-rectangle quad, in logical screen coordinates, drawn with the
// screen-space projection (clears and render targets use it).
#pragma once

class CTexture;

// The callers select vertex type 1 through setRenderStates first. Changes TEV stage 0,
// the generators and map 0 without telling setRenderStates.
void renderQuad(float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1,
                CTexture* texture);
void renderQuadVertices(float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1);
