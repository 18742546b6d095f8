#pragma once
// The webcam library's classes: the webcam texture. Called from each
// executable's one list of libraries; calling it again does nothing.
void RegisterWebCamClasses();
