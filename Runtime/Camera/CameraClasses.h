#pragma once
// The rendering library's classes: the renderer base, the mesh filter and
// the mesh renderer. Called from each executable's one list of libraries;
// calling it again does nothing.
void RegisterCameraClasses();
