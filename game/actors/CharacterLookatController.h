// The controller that chooses what a character looks at and turns its head toward it.
// Its least form: the owner a character gives it at set-up and the model it works on;
// the choice of targets joins it with the character's sight.
#pragma once

class CCharacter;
class CDeformableModelInstance;

class CCharacterLookatController {
 public:
  // Takes the owner and the model whose look-at bone it turns.
  void init(CCharacter* owner, CDeformableModelInstance* model) {
    m_poOwner = owner;
    m_poModel = model;
  }
  CCharacter* getOwner() const { return m_poOwner; }
  // Chooses this frame's target; nothing until the character's sight is built.
  void process(float dt) {}

 private:
  CCharacter* m_poOwner = nullptr;
  CDeformableModelInstance* m_poModel = nullptr;
};
