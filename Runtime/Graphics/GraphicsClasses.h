#pragma once
// The graphics library's classes: the texture base and the mesh. Called from each
// executable's one list of libraries; calling it again does nothing.
void RegisterGraphicsClasses();
