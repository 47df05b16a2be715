// Whether an actor is of a C++ class, as dynamic_cast answers it, remembered by the actor's
// dynamic class. A dynamic_cast that fails walks the actor's whole class tree, comparing
// the names of its classes, and the scans of the actors round a point ask it of every actor
// they pass: hundreds of instructions each, for an answer that depends on nothing but the
// actor's class. Each thread keeps its own answers.
#pragma once

#include "entity/ActorBase.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>

template <class T>
class CActorKind {
  static_assert(std::is_base_of<CActorBase, T>::value, "an actor kind is a class of actors");

 public:
  // The actor as a T, or null when it is none (or null).
  static T* cast(CActorBase* actor) {
    if (!actor) return nullptr;
    // No class derives from the actor base twice or virtually, so the T that holds the
    // actor base is reached by a static cast once the class is known to be a T.
    return isKind(actor) ? static_cast<T*>(actor) : nullptr;
  }
  static const T* cast(const CActorBase* actor) { return cast(const_cast<CActorBase*>(actor)); }

 private:
  static const int kSlots = 16;
  struct SAnswers {
    const std::type_info* apoClass[kSlots];
    bool abKind[kSlots];
  };

  static bool isKind(CActorBase* actor) {
    static thread_local SAnswers s_oAnswers;
    const std::type_info* poClass = &typeid(*actor);
    const int nSlot = static_cast<int>((reinterpret_cast<uintptr_t>(poClass) >> 4) % kSlots);
    if (s_oAnswers.apoClass[nSlot] != poClass) {
      s_oAnswers.apoClass[nSlot] = poClass;
      s_oAnswers.abKind[nSlot] = dynamic_cast<T*>(actor) != nullptr;
    }
    return s_oAnswers.abKind[nSlot];
  }
};
