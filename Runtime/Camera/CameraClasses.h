#pragma once
// The rendering library's classes: the graphics settings (which own the
// camera manager), the camera, the renderer base, the mesh filter, the mesh
// renderer and the scene settings. Called from each executable's one list of libraries;
// calling it again does nothing.
void RegisterCameraClasses();
