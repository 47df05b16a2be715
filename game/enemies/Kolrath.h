// The Kolrath boss. Its least form: the range tests of the game's AI condition table, which
// answer false until the boss is built here.
#pragma once

class CActor;

class CKolrath {
 public:
  static bool bAIConditionKolrathRangeNear(CActor*, CActor*) { return false; }
  static bool bAIConditionKolrathRangeMid(CActor*, CActor*) { return false; }
  static bool bAIConditionKolrathRangeFar(CActor*, CActor*) { return false; }
};
