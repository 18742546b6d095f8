#pragma once
// The graphics library's classes: the texture base. Called from each
// executable's one list of libraries; calling it again does nothing.
void RegisterGraphicsClasses();
