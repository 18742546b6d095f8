#pragma once
// The master-server library's classes: the master-server interface. Called
// from each executable's one list of libraries; calling it again does nothing.
void RegisterMasterServerClasses();
