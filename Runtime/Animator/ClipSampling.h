#pragma once
// Poses a game object's hierarchy from one animation clip at one time,
// without an Animation or Animator component and without blending: every
// curve of the clip is bound under the game object, evaluated at the
// wrapped time and written into its target. Curves whose target is missing,
// curves of fewer than two keys and missing materials are skipped.
class AnimationClip;
namespace Rarod
{
class GameObject;
}

void SampleClipOntoGameObject(Rarod::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);
