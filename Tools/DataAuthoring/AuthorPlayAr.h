#pragma once
// The play scene's AR objects: the session and the init-error screen on the
// AR camera (camera mode -1, origin mode 1), a data-set loader loading and
// activating "RarodMarker", and the marker's image-target behaviour at the
// world origin, where the creature stands, with the listener that tells the
// game's bus when the marker is found and lost and hides the creature's
// renderer while it is lost.
#include "Tools/DataAuthoring/AuthorPlayScene.h"

constexpr const char* kPlaySceneMarkerName = "RarodMarker";

// Adds the scripts and the new roots to `out`; false (reported) when a
// script class or a field is missing.
bool AddPlaySceneAr(const PlaySceneInputs& inputs, GameObject& arCamera, Object& broadcaster, Object& creatureRenderer,
                    PlaySceneObjects& out);
