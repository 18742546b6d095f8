#pragma once
// The input library's classes: the input manager. Called from each
// executable's one list of libraries; calling it again does nothing.
void RegisterInputClasses();
