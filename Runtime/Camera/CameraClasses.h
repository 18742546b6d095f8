#pragma once
// The rendering library's classes: the graphics settings (which own the
// camera manager), the camera, the renderer base, the mesh filter, the mesh
// renderer, the scene settings and the render settings. Called from each executable's one list of libraries;
// calling it again does nothing.
void RegisterCameraClasses();
