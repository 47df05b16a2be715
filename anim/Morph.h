// Morph data of one deformable model draw: the morph targets in force and their weights.
// This engine is built without morph targets on the skinned path: the skinned draw loop
// refuses any morph data it is handed. The record grows here when they are enabled.
#pragma once

struct SMorph {
  int m_nTargetCount;
  const float* m_pfWeights;
};
