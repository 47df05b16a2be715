// The lip-sync driver of a speaking character. This game never creates one: while one is
// present the character leaves its speech sound to it.
#pragma once

class HSoundInstance;

class CLipSync {
 public:
  void start(const HSoundInstance& sound) {}
};
