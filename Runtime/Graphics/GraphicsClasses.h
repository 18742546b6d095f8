#pragma once
// The graphics library's classes: the textures (2D, render, cube) and the mesh. Called from each
// executable's one list of libraries; calling it again does nothing.
void RegisterGraphicsClasses();
