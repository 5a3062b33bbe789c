// The cast: character actions, the conversation scenes, the portal and Ed.
#pragma once

#include "words/state.h"

namespace morv {

// Character actions.
void DrawTarget(Device& d);
void CharacterAction(Device& d);
void RandomActorAction(Device& d);

// Conversation scenes.
void ScenePeteAntics(Device& d);
void SceneOldMan(Device& d);
void SceneJeb(Device& d);
void SceneMorvQuote(Device& d);
void SceneStan(Device& d);
void ScenePeteDrugs(Device& d);
void SceneRamble(Device& d);
void SceneMorvQuestion(Device& d);

// The portal adventure and Ed's gibberish.
void ScenePortal(Device& d);
void SceneEd(Device& d);

}  // namespace morv
