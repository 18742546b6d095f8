#pragma once
// The rendering library's classes: the graphics settings (which own the
// camera manager), the camera, the renderer base, the mesh filter, the mesh
// renderer, the scene settings, the render settings (whose class makes the
// light registry), the light and the camera's own skybox. Called from each
// executable's one list of libraries; calling it again does nothing.
void RegisterCameraClasses();
