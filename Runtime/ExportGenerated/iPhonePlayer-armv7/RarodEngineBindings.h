#pragma once
// The registration functions of the engine assembly's binding files; each
// registers the internal calls of its classes.
void RegisterObjectInternalCalls();
void RegisterMonoBehaviourInternalCalls();
void RegisterTransformInternalCalls();
void RegisterResourceInternalCalls();
