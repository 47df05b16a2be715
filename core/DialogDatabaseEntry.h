// One line of a dialogue database: the tag it is looked up by and its localised text.
#pragma once

#include "core/String.h"

class CDialogDatabaseEntry {
 public:
  FastString tag;
  FastString text;
};
